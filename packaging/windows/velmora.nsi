; The Windows installer, made by makensis (packaging/Windows.cmake passes the defines):
;   VERSION   the program's version, as 1.0.0
;   STAGING   the folder whose velmora.exe, LICENSE.txt and README.md go to <sdk>\velmora
;   ICON      the program's icon, also the installer's
;   OUTFILE   the installer to write
; It asks for the Android SDK folder and refuses one without platform-tools, since the program
; finds adb and aapt there from its own place; installs the files into the SDK's velmora folder;
; registers the program for .apk files and archives of APKs (.apks, .xapk, .apkm) for the current
; user (always under "Open with", as the default for each only when no other program claims it);
; and adds an uninstaller with its Apps & Features entry. Nothing needs administrator rights.
; Silent: velmora-setup.exe /S /D=C:\path\to\sdk (/D last and unquoted, as NSIS wants it); it
; exits with 2 when that folder has no platform-tools.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define CLASSES "Software\Classes"
!define FILE_EXTS "Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora"
!define COPYRIGHT "Copyright 2026 Tavrin. Licensed under the Apache License 2.0."

Name "Velmora"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Android\Sdk"
BrandingText "Velmora ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 ProductName "Velmora"
VIAddVersionKey /LANG=1033 ProductVersion "${VERSION}"
VIAddVersionKey /LANG=1033 FileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 FileDescription "Velmora ${VERSION} Setup"
VIAddVersionKey /LANG=1033 CompanyName "Tavrin"
VIAddVersionKey /LANG=1033 LegalCopyright "${COPYRIGHT}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

; The licence is shown to read, not to accept: the Apache License asks nothing of users.
!define MUI_LICENSEPAGE_TEXT_TOP "Velmora is free software under the Apache License 2.0."
!define MUI_LICENSEPAGE_TEXT_BOTTOM "You may use Velmora for any purpose. The licence sets the terms for copying and changing it."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${STAGING}\LICENSE.txt"

!define MUI_DIRECTORYPAGE_TEXT_TOP "Choose the folder of your Android SDK, the one that holds platform-tools. Android Studio shows it in its SDK Manager as the Android SDK Location.$\r$\n$\r$\nVelmora is installed in its velmora folder, from where it finds adb and aapt."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "Android SDK folder"
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE LeaveSdkPage
!insertmacro MUI_PAGE_DIRECTORY

!insertmacro MUI_PAGE_INSTFILES

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; The file type .EXT as the program's, for the current user, with the ProgID Velmora.EXT described
; as DESCRIPTION: offered under "Open with" whoever the default is; the default only when .EXT is
; ours or no one's: for this user, for the machine, or by the user's own choice in Explorer.
!macro AssociateType EXT DESCRIPTION
  WriteRegStr HKCU "${CLASSES}\Velmora.${EXT}" "" "${DESCRIPTION}"
  WriteRegStr HKCU "${CLASSES}\Velmora.${EXT}\DefaultIcon" "" "$INSTDIR\velmora\velmora.exe,0"
  WriteRegStr HKCU "${CLASSES}\Velmora.${EXT}\shell\open\command" "" '"$INSTDIR\velmora\velmora.exe" "%1"'
  WriteRegNone HKCU "${CLASSES}\.${EXT}\OpenWithProgids" "Velmora.${EXT}"

  ReadRegStr $0 HKCU "${CLASSES}\.${EXT}" ""
  ReadRegStr $1 HKLM "${CLASSES}\.${EXT}" ""
  ReadRegStr $2 HKCU "${FILE_EXTS}\.${EXT}\UserChoice" "ProgId"
  ${If} $0 == ""
  ${OrIf} $0 == "Velmora.${EXT}"
    ${If} $1 == ""
    ${AndIf} $2 == ""
      WriteRegStr HKCU "${CLASSES}\.${EXT}" "" "Velmora.${EXT}"
    ${EndIf}
  ${EndIf}
!macroend

; What AssociateType wrote, removed by the uninstaller (its $INSTDIR is <sdk>\velmora) while
; Velmora.EXT is this install's; the .EXT key goes only when nothing else is left in it.
!macro UnassociateType EXT
  ReadRegStr $0 HKCU "${CLASSES}\Velmora.${EXT}\shell\open\command" ""
  ${If} $0 == '"$INSTDIR\velmora.exe" "%1"'
    ReadRegStr $1 HKCU "${CLASSES}\.${EXT}" ""
    ${If} $1 == "Velmora.${EXT}"
      DeleteRegValue HKCU "${CLASSES}\.${EXT}" ""
    ${EndIf}
    DeleteRegValue HKCU "${CLASSES}\.${EXT}\OpenWithProgids" "Velmora.${EXT}"
    DeleteRegKey /ifempty HKCU "${CLASSES}\.${EXT}\OpenWithProgids"
    DeleteRegKey /ifempty HKCU "${CLASSES}\.${EXT}"
    DeleteRegKey HKCU "${CLASSES}\Velmora.${EXT}"
  ${EndIf}
!macroend

Function .onInit
  ; A silent install has no page to refuse the folder on.
  ${If} ${Silent}
  ${AndIfNot} ${FileExists} "$INSTDIR\platform-tools\*.*"
    SetErrorLevel 2
    Quit
  ${EndIf}
FunctionEnd

Function LeaveSdkPage
  ${IfNot} ${FileExists} "$INSTDIR\platform-tools\*.*"
    MessageBox MB_OK|MB_ICONSTOP "$INSTDIR has no platform-tools folder, so it is not the folder of an Android SDK.$\r$\n$\r$\nChoose the folder that holds platform-tools."
    Abort
  ${EndIf}
FunctionEnd

Section
  SetOutPath "$INSTDIR\velmora"
  File "${STAGING}\velmora.exe"
  File "${STAGING}\LICENSE.txt"
  File "${STAGING}\README.md"
  WriteUninstaller "$INSTDIR\velmora\uninstall.exe"

  ; The descriptions are those of the Linux file types (packaging/velmora-apk.xml).
  !insertmacro AssociateType apk "Android package"
  !insertmacro AssociateType apks "Android APK set"
  !insertmacro AssociateType xapk "Android XAPK package"
  !insertmacro AssociateType apkm "Android APKM package"

  ; Apps & Features.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Velmora"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Tavrin"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "https://velmora.dev/"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\velmora\velmora.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR\velmora"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\velmora\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\velmora\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR\velmora" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"

  ; Explorer reads the associations again (SHCNE_ASSOCCHANGED).
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

; The uninstaller lies in <sdk>\velmora, its $INSTDIR. The registry entries go only while they are
; this install's: another SDK's install since may have taken them over.
Section "Uninstall"
  !insertmacro UnassociateType apk
  !insertmacro UnassociateType apks
  !insertmacro UnassociateType xapk
  !insertmacro UnassociateType apkm
  ; Explorer reads the associations again (SHCNE_ASSOCCHANGED).
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${EndIf}

  Delete "$INSTDIR\velmora.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
