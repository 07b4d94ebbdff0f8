; The Windows installer: for the current user only, without elevation, into the user's own
; programs folder; a Start-menu entry, an uninstaller registered under HKEY_CURRENT_USER and,
; when chosen, launch at login.
;
; makensis -DVERSION=1.0.0 -DPROGRAM=quorlet.exe -DICON=quorlet.ico -DOUTFILE=Quorlet-1.0.0-x64.exe
;          [-DCLI=quorlet-cli.exe] [-DLOADER=WebView2Loader.dll] quorlet.nsi
; Silent: Quorlet-VERSION-x64.exe /S [/LAUNCHATLOGIN] [/D=FOLDER]; uninstall.exe /S.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorlet"
; The value the program itself writes for launch at login: the quoted path of the executable.
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "Quorlet"

Name "Quorlet"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Quorlet"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Quorlet ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Quorlet"
VIAddVersionKey "FileDescription" "Quorlet setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "Quorlet"
VIAddVersionKey "LegalCopyright" "Quorlet"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\quorlet.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Quorlet" SectionProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  ; A running Quorlet (an update it started itself) can be renamed but not replaced; the old
  ; copy goes with the next installation or the uninstaller.
  Delete "$INSTDIR\quorlet.old.exe"
  ${If} ${FileExists} "$INSTDIR\quorlet.exe"
    Rename "$INSTDIR\quorlet.exe" "$INSTDIR\quorlet.old.exe"
  ${EndIf}
  File "/oname=quorlet.exe" "${PROGRAM}"
!ifdef CLI
  File "/oname=quorlet-cli.exe" "${CLI}"
!endif
!ifdef LOADER
  File "/oname=WebView2Loader.dll" "${LOADER}"
!endif
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Quorlet.lnk" "$INSTDIR\quorlet.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Quorlet"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Quorlet"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quorlet.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section /o "Launch Quorlet at login" SectionLaunchAtLogin
  WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\quorlet.exe"'
  ; The program's first start writes its settings with launch at login off, which would undo
  ; this choice; a first settings file holding the choice keeps it (the program takes its
  ; defaults for every other member).
  SetShellVarContext current
  ${IfNot} ${FileExists} "$APPDATA\Quorlet\settings.json"
    CreateDirectory "$APPDATA\Quorlet"
    FileOpen $0 "$APPDATA\Quorlet\settings.json" w
    FileWrite $0 '{$\n  "launchAtLogin": true$\n}'
    FileClose $0
  ${EndIf}
SectionEnd

Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/LAUNCHATLOGIN" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SectionLaunchAtLogin}
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Delete "$INSTDIR\quorlet.exe"
  Delete "$INSTDIR\quorlet.old.exe"
  Delete "$INSTDIR\quorlet-cli.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Quorlet.lnk"
  ; Launch at login names the program that is going away. The user's data folder stays.
  DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
