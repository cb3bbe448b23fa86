#pragma once
// The contract of the file and archive layer (base/Zip.h, base/NewFile.h, base/TempFolder.h),
// written once against the headers and linked into each platform's test program: posix/ and
// win32/ beside it, the latter under Wine. What a case needs of its platform, each program
// supplies (FilesHooks.cpp there); archives are made at test time with libzip (ArchiveMaker.h).

#include <string>

#include "tests/support/Files.h"

namespace velmora::base::contract {

using test::PathOf;
using test::ReadWholeFile;
using test::ScratchFolder;
using test::Utf8Of;
using test::WriteWholeFile;

// ---- Supplied by each platform's test program ----

// Around every case: where the platform can tell (POSIX), checks that the case left no
// descriptor open.
void BeforeCase();
void AfterCase();

// Whether only the user this process runs as (and, on Windows, the system itself) may enter the
// folder; `why` says who else may.
bool OnlyOwnerMayEnter(const std::string& folder, std::string& why);

}  // namespace velmora::base::contract
