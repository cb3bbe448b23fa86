# Sourced by the demo and the benchmarks: a scratch Android SDK around Debian's aapt and adb, a
# private adb server, and a simulated device attached to it. Needs: $scratch (an empty folder),
# $velmora_bin and $devicesim_bin. Sets: $sdk, $apk, $sim_pid; exports the adb server's port,
# HOME and XDG_RUNTIME_DIR for every tool started afterwards. Call sim_cleanup to end it all.
#
# sim_setup is sim_sdk (the SDK, the APK and the adb server) then sim_attach_device. Instead of a
# device, sim_emulator NAME... puts the stand-in emulator program ($emulator_bin) in the SDK with
# those virtual devices; the devices it starts are ended by sim_cleanup too.

# A free loopback port outside adb's emulator range (5555-5585) and its default port.
sim_free_port() {
  local candidate
  for _ in $(seq 1 50); do
    candidate=$((20000 + RANDOM % 10000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then echo "$candidate"; return 0; fi
  done
  return 1
}

sim_cleanup() {
  if [ -n "${sim_pid:-}" ]; then kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; sim_pid=; fi
  # Devices the stand-in emulator started ("started NAME SERIAL PID RECORD"): only while the pid is
  # still the simulated device's.
  if [ -f "$scratch/emulator-state/emulator.record" ]; then
    local pid
    for pid in $(awk '$1 == "started" {print $4}' "$scratch/emulator-state/emulator.record"); do
      [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$(readlink -f "$devicesim_bin")" ] && kill "$pid" 2>/dev/null
    done
  fi
  if [ -n "${sdk:-}" ] && [ -x "$sdk/platform-tools/adb" ]; then
    "$sdk/platform-tools/adb" kill-server </dev/null >/dev/null 2>&1 || true
  fi
}

sim_setup() {
  sim_sdk && sim_attach_device
}

sim_sdk() {
  ANDROID_ADB_SERVER_PORT=$(sim_free_port) || { echo "no free port for the adb server" >&2; return 1; }
  export ANDROID_ADB_SERVER_PORT HOME=$scratch/home XDG_RUNTIME_DIR=$scratch/runtime
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

  sdk=$scratch/sdk
  mkdir -p "$sdk/platform-tools" "$sdk/velmora" "$scratch/apk" "$scratch/device"
  ln -s "$(readlink -f "$(command -v aapt)")" "$sdk/platform-tools/aapt"
  ln -s "$(readlink -f "$(command -v adb)")" "$sdk/platform-tools/adb"
  # A copy, not a link: the program finds the SDK from its own real path.
  cp "$velmora_bin" "$sdk/velmora/velmora"
  printf '#!/bin/sh\necho "the emulator manager was opened"\n' > "$sdk/avd manager"
  chmod +x "$sdk/avd manager"

  cat > "$scratch/apk/AndroidManifest.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<manifest xmlns:android="http://schemas.android.com/apk/res/android" package="dev.velmora.demo">
  <application android:label="Velmora Demo">
    <activity android:name=".MainActivity">
      <intent-filter>
        <action android:name="android.intent.action.MAIN"/>
        <category android:name="android.intent.category.LAUNCHER"/>
      </intent-filter>
    </activity>
  </application>
</manifest>
XML
  apk=$scratch/demo.apk
  aapt package -f -M "$scratch/apk/AndroidManifest.xml" \
    -I /usr/share/android-framework-res/framework-res.apk -F "$apk"

  "$sdk/platform-tools/adb" start-server </dev/null
}

sim_attach_device() {
  coproc SIM { exec "$devicesim_bin" --features cmd,shell_v2 --record "$scratch/device.record" \
    --apk-dir "$scratch/device" --exit-after-seconds 600 </dev/null 2>"$scratch/device.log"; }
  sim_pid=$SIM_PID
  local first
  read -r -t 10 first <&"${SIM[0]}" || { echo "the simulated device did not start" >&2; return 1; }
  sim_serial=127.0.0.1:${first#port }
  "$sdk/platform-tools/adb" connect "$sim_serial" </dev/null >/dev/null
  for _ in $(seq 1 100); do
    "$sdk/platform-tools/adb" devices </dev/null | grep -q "^$sim_serial	device" && return 0
    sleep 0.1
  done
  echo "the simulated device did not come up" >&2
  return 1
}

# The stand-in emulator at $sdk/emulator/emulator, listing the virtual devices named as arguments;
# each boots 3 s after its start, and its record goes to $scratch/emulator-state/NAME.record.
sim_emulator() {
  mkdir -p "$sdk/emulator" "$scratch/emulator-state"
  # A copy, not a link: the stand-in reads its settings from beside the path it runs as.
  cp "$emulator_bin" "$sdk/emulator/emulator"
  {
    local name
    for name in "$@"; do echo "avd=$name"; done
    echo "list-preamble=INFO    | Storing crashdata in: $scratch/emu-crash.db"
    echo "devicesim=$(readlink -f "$devicesim_bin")"
    echo "adb-server-port=$ANDROID_ADB_SERVER_PORT"
    echo "state-dir=$scratch/emulator-state"
    echo "offline-seconds=1"
    echo "boot-seconds=3"
    echo "exit-after-seconds=600"
  } > "$sdk/emulator/velmora-emulator.conf"
}
