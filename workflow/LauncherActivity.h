#pragma once
// The launcher activity of an application, read from the element tree that `aapt l -a` prints
// after its "Android manifest:" line. Private to the launch component reader.

#include <string_view>

namespace velmora::workflow {

// `tree` starts at the first line after the manifest marker. Each record is a line
// "<indent>E: ", "<indent>A: " or "<indent>N: "; any other line continues the record above it (a raw
// line break inside a value must not break the tree). Indentation gives the nesting.
//
// Returns the android:name value (the "(Raw: ...)" part, else the quoted one) of the first
// `activity` or `activity-alias` directly under `manifest > application` that is enabled and
// has an intent-filter holding both the MAIN action and the LAUNCHER category; failing that, of
// the first enabled one with a MAIN action. An element is enabled unless it or its application
// has android:enabled set to a literal false. The value is as printed (aapt's escapes kept), not
// qualified. Empty when there is none, or when the chosen element has no usable name. Only the
// first `manifest` element is read. Linear in the size of `tree`; allocates nothing.
std::string_view FindLauncherActivity(std::string_view tree);

}  // namespace velmora::workflow
