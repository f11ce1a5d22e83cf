; recogn.nsi - the per-user installer of the identity card reader for a desk:
; no administrator rights, into %LOCALAPPDATA%\Programs\recogn. It installs
; the service in both bitnesses (x86\ and x64\, each idcard.exe, recogn.dll
; and qx.dll), copies the reader maker's trendcote.dll and WltRS.dll beside
; the service of their bitness once "idcard vendor-check" has passed them (or
; puts the simulated reader there instead), writes the user's settings file
; through "idcard settings", the log-on start (HKCU Run value "recogn") and
; the uninstall entry (HKCU, with QuietUninstallString). Switches and exit
; codes: docs/package/README.md, "Installing on a desk".
;
; Built by tools/release/installer.sh:
;   makensis -DVERSION=1.0.0 -DSTAGE=<unpacked release> -DOUTFILE=<setup.exe> -DSIGN=<sign.sh> recogn.nsi

Unicode true
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!ifndef VERSION | STAGE | OUTFILE | SIGN
  !error "VERSION, STAGE, OUTFILE and SIGN must be defined (tools/release/installer.sh)"
!endif

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include TextFunc.nsh
!include x64.nsh
!include nsDialogs.nsh

!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\recogn"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define SETTINGS "$LOCALAPPDATA\recogn\settings.ini"
; The program the log-on start runs: the tray, which runs the service named
; by the settings file's [desk] service. A package without the tray yet runs
; that service itself with the settings' port and allowed web systems.
!if /FileExists "${STAGE}\x86\bin\idcard-tray.exe"
  !define HAVE_TRAY
!endif

; Exit codes for deployment tools (1 is NSIS's own: cancelled by the user).
!define EXIT_BAD_SWITCH 2
!define EXIT_VENDOR_MISSING 3
!define EXIT_VENDOR_BITNESS 4
!define EXIT_VENDOR_UNUSABLE 5
!define EXIT_WRITE_FAILED 6
!define EXIT_STOP_FAILED 7

Name "recogn ${VERSION}"
Caption "recogn ${VERSION}: identity card reader for web systems"
BrandingText "recogn ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\recogn"
InstallDirRegKey HKCU "${UNINST_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "recogn"
VIAddVersionKey /LANG=1033 "CompanyName" "recogn"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) the recogn authors"
VIAddVersionKey /LANG=1033 "FileDescription" "recogn installer: identity card reader service for one user"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "InternalName" "recogn-setup"
VIAddVersionKey /LANG=1033 "OriginalFilename" "recogn-${VERSION}-setup.exe"

; Both the installer and the uninstaller it carries are signed.
!finalize 'bash "${SIGN}" "%1"' = 0
!uninstfinalize 'bash "${SIGN}" "%1"' = 0

Var Vendor        ; folder of the maker's libraries ("" with the simulator)
Var Simulator     ; 1: the simulated reader instead
Var Arch          ; x86 or x64: the service that gets the reader's libraries
Var Origins       ; allowed web systems, separated by spaces
Var OriginsGiven
Var Port
Var PortGiven
Var LogonStart    ; 1 or 0
Var LogonGiven
Var KeepReader    ; 1: an upgrade keeps the reader's libraries it finds installed
Var KeepSettings  ; uninstall: 1 keeps settings.ini
Var Checker       ; idcard.exe that checks before anything is installed
Var Dialog
Var VendorField
Var SimulatorRadio
Var VendorRadio
Var OriginsField
Var PortField
Var LogonBox

!define MUI_ABORTWARNING
Page custom ReaderPage ReaderPageLeave
Page custom WebPage WebPageLeave
!insertmacro MUI_PAGE_INSTFILES
UninstPage custom un.KeepPage un.KeepPageLeave
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; ---- checks shared by the pages and the silent switches

; The message idcard.exe printed, without its "idcard: " and line end.
!macro ToolMessage var
  StrCpy $R7 ${var} 8
  ${If} $R7 == "idcard: "
    StrCpy ${var} ${var} "" 8
  ${EndIf}
  ${TrimNewLines} ${var} ${var}
!macroend

; Runs the checker on $Vendor: $Arch set and "" pushed when it passes, else
; the message pushed and the exit code in $R9.
Function CheckVendor
  nsExec::ExecToStack '"$Checker" vendor-check "$Vendor"'
  Pop $R0
  Pop $R1
  ${If} $R0 == 0
    StrCpy $Arch $R1 3
    ${If} $Arch == "x64"
    ${AndIfNot} ${RunningX64}
      StrCpy $R9 ${EXIT_VENDOR_BITNESS}
      Push "The maker's libraries in $Vendor are 64-bit; this Windows is 32-bit: ask the maker for its 32-bit trendcote.dll and WltRS.dll."
      Return
    ${EndIf}
    Push ""
    Return
  ${EndIf}
  ${If} $R0 == 3
    StrCpy $R9 ${EXIT_VENDOR_MISSING}
  ${ElseIf} $R0 == 11
    StrCpy $R9 ${EXIT_VENDOR_BITNESS}
  ${ElseIf} $R0 == 2
    StrCpy $R9 ${EXIT_VENDOR_MISSING}
  ${Else}
    StrCpy $R9 ${EXIT_VENDOR_UNUSABLE}
  ${EndIf}
  !insertmacro ToolMessage $R1
  Push $R1
FunctionEnd

; Checks the port and origins ("idcard settings --check"): "" pushed when
; they pass, else the message.
Function CheckSettings
  nsExec::ExecToStack '"$Checker" settings --check "serve.port=$Port" "serve.allow_origins=$Origins"'
  Pop $R0
  Pop $R1
  ${If} $R0 == 0
    Push ""
  ${Else}
    !insertmacro ToolMessage $R1
    Push $R1
  ${EndIf}
FunctionEnd

; Ends the installer with the exit code, after a message box, or silent,
; after a line in %TEMP%\recogn-setup.log (UTF-16) for the deployment tool.
!macro Fail code message
  SetErrorLevel ${code}
  ${If} ${Silent}
    FileOpen $R8 "$TEMP\recogn-setup.log" a
    FileSeek $R8 0 END
    FileWriteUTF16LE $R8 "recogn ${VERSION} setup: exit code ${code}: ${message}$\r$\n"
    FileClose $R8
  ${Else}
    MessageBox MB_ICONSTOP|MB_OK "${message}"
  ${EndIf}
  Quit
!macroend

Function .onInit
  InitPluginsDir
  StrCpy $Checker "$PLUGINSDIR\idcard.exe"
  SetOutPath $PLUGINSDIR
  File "/oname=$PLUGINSDIR\idcard.exe" "${STAGE}\x86\bin\idcard.exe"

  ; What the settings file holds already (an upgrade keeps it), else defaults.
  ReadINIStr $Port "${SETTINGS}" serve port
  ${If} $Port == ""
    StrCpy $Port 17600
  ${EndIf}
  ReadINIStr $Origins "${SETTINGS}" serve allow_origins
  ReadINIStr $LogonStart "${SETTINGS}" serve logon_start
  ${If} $LogonStart != 0
    StrCpy $LogonStart 1
  ${EndIf}
  StrCpy $Simulator 0

  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/VENDOR=" $Vendor
  ClearErrors
  ${GetOptions} $R0 "/SIMULATOR" $R1
  ${IfNot} ${Errors}
    StrCpy $Simulator 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/ORIGINS=" $R1
  ${IfNot} ${Errors}
    StrCpy $Origins $R1
    StrCpy $OriginsGiven 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/PORT=" $R1
  ${IfNot} ${Errors}
    StrCpy $Port $R1
    StrCpy $PortGiven 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/NOLOGONSTART" $R1
  ${IfNot} ${Errors}
    StrCpy $LogonStart 0
    StrCpy $LogonGiven 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/LOGONSTART" $R1
  ${IfNot} ${Errors}
    StrCpy $LogonStart 1
    StrCpy $LogonGiven 1
  ${EndIf}

  ${IfNot} ${Silent}
    Return
  ${EndIf}
  ; Silent: every choice comes from the switches, checked here, before
  ; anything is written.
  ${If} $Simulator == 1
  ${AndIf} $Vendor != ""
    !insertmacro Fail ${EXIT_BAD_SWITCH} "/VENDOR= and /SIMULATOR exclude each other."
  ${EndIf}
  ${If} $Simulator == 0
  ${AndIf} $Vendor == ""
    ; An upgrade without either switch keeps the reader as installed.
    StrCpy $KeepReader 1
    ${If} ${FileExists} "$INSTDIR\x64\trendcote.dll"
      StrCpy $Arch x64
    ${ElseIf} ${FileExists} "$INSTDIR\x86\trendcote.dll"
      StrCpy $Arch x86
    ${Else}
      !insertmacro Fail ${EXIT_BAD_SWITCH} "Name the maker's folder with /VENDOR=<folder>, or give /SIMULATOR."
    ${EndIf}
  ${EndIf}
  Call CheckSettings
  Pop $R1
  ${If} $R1 != ""
    !insertmacro Fail ${EXIT_BAD_SWITCH} $R1
  ${EndIf}
  ${If} $Simulator == 0
  ${AndIf} $KeepReader != 1
    Call CheckVendor
    Pop $R1
    ${If} $R1 != ""
      !insertmacro Fail $R9 $R1
    ${EndIf}
  ${EndIf}
FunctionEnd

; ---- page: the reader's libraries, or the simulator

Function ReaderPage
  !insertmacro MUI_HEADER_TEXT "Card reader" "Where are the reader maker's libraries?"
  nsDialogs::Create 1018
  Pop $Dialog
  ${NSD_CreateLabel} 0 0 100% 24u "The reader's maker supplies trendcote.dll and WltRS.dll (32-bit or 64-bit). They are checked and copied beside the service of their bitness."
  Pop $R0
  ${NSD_CreateRadioButton} 0 30u 100% 12u "The maker's libraries are in this folder:"
  Pop $VendorRadio
  ${NSD_CreateText} 12u 46u 220u 12u $Vendor
  Pop $VendorField
  ${NSD_CreateBrowseButton} 236u 45u 60u 14u "Browse..."
  Pop $R0
  ${NSD_OnClick} $R0 BrowseVendor
  ${NSD_CreateRadioButton} 0 70u 100% 12u "No reader yet: install the simulated reader, to try it"
  Pop $SimulatorRadio
  ${If} $Simulator == 1
    ${NSD_Check} $SimulatorRadio
  ${Else}
    ${NSD_Check} $VendorRadio
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function BrowseVendor
  ${NSD_GetText} $VendorField $R0
  nsDialogs::SelectFolderDialog "Folder of trendcote.dll and WltRS.dll" $R0
  Pop $R0
  ${If} $R0 != error
    ${NSD_SetText} $VendorField $R0
  ${EndIf}
FunctionEnd

Function ReaderPageLeave
  ${NSD_GetState} $SimulatorRadio $R0
  ${If} $R0 == ${BST_CHECKED}
    StrCpy $Simulator 1
    StrCpy $Vendor ""
    Return
  ${EndIf}
  StrCpy $Simulator 0
  ${NSD_GetText} $VendorField $Vendor
  ${If} $Vendor == ""
    MessageBox MB_ICONEXCLAMATION|MB_OK "Choose the folder that holds trendcote.dll and WltRS.dll, or the simulated reader."
    Abort
  ${EndIf}
  Call CheckVendor
  Pop $R1
  ${If} $R1 != ""
    MessageBox MB_ICONEXCLAMATION|MB_OK "$R1"
    Abort
  ${EndIf}
FunctionEnd

; ---- page: the allowed web systems, the port, the log-on start

Function WebPage
  !insertmacro MUI_HEADER_TEXT "Web systems" "Which web systems may read cards on this computer?"
  nsDialogs::Create 1018
  Pop $Dialog
  ${NSD_CreateLabel} 0 0 100% 24u "The addresses (origins) of the web systems whose pages may use the reader, separated by spaces, e.g. https://his.example.org"
  Pop $R0
  ${NSD_CreateText} 0 26u 100% 12u $Origins
  Pop $OriginsField
  ${NSD_CreateLabel} 0 48u 120u 12u "Port on this computer (127.0.0.1):"
  Pop $R0
  ${NSD_CreateNumber} 124u 46u 50u 12u $Port
  Pop $PortField
  ${NSD_CreateCheckBox} 0 68u 100% 12u "Start when I log on"
  Pop $LogonBox
  ${If} $LogonStart == 1
    ${NSD_Check} $LogonBox
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function WebPageLeave
  ${NSD_GetText} $OriginsField $Origins
  ${NSD_GetText} $PortField $Port
  ${NSD_GetState} $LogonBox $R0
  ${If} $R0 == ${BST_CHECKED}
    StrCpy $LogonStart 1
  ${Else}
    StrCpy $LogonStart 0
  ${EndIf}
  StrCpy $OriginsGiven 1
  StrCpy $PortGiven 1
  StrCpy $LogonGiven 1
  Call CheckSettings
  Pop $R1
  ${If} $R1 != ""
    MessageBox MB_ICONEXCLAMATION|MB_OK "$R1"
    Abort
  ${EndIf}
FunctionEnd

; ---- the installation

; Runs "idcard settings" with the given items; a failure ends the installer.
!macro Settings items
  nsExec::ExecToStack '"$INSTDIR\x86\idcard.exe" settings ${items}'
  Pop $R0
  Pop $R1
  ${If} $R0 != 0
    !insertmacro Fail ${EXIT_WRITE_FAILED} "The settings file could not be written: $R1"
  ${EndIf}
!macroend

Section "recogn"
  ; An upgrade: the running tray and service end first, so that their files
  ; can be replaced.
  ${If} ${FileExists} "$INSTDIR\x86\idcard.exe"
    DetailPrint "Stopping the running service"
    nsExec::ExecToStack '"$Checker" stop --folder "$INSTDIR"'
    Pop $R0
    Pop $R1
    ${If} $R0 != 0
      !insertmacro Fail ${EXIT_STOP_FAILED} "The running service could not be stopped: $R1"
    ${EndIf}
  ${EndIf}

  SetOverwrite on
  !macro ServiceFiles arch
    ; The reader's libraries of an earlier choice go: only the service of
    ; this choice's bitness gets them.
    ${If} $KeepReader != 1
      Delete "$INSTDIR\${arch}\trendcote.dll"
      Delete "$INSTDIR\${arch}\WltRS.dll"
      Delete "$INSTDIR\${arch}\simcard.ini"
    ${EndIf}
    ClearErrors
    SetOutPath "$INSTDIR\${arch}"
    File "${STAGE}\${arch}\bin\idcard.exe"
    File "${STAGE}\${arch}\bin\recogn.dll"
    File "${STAGE}\${arch}\reference-qx\qx.dll"
    ${If} ${Errors}
      !insertmacro Fail ${EXIT_WRITE_FAILED} "The files could not be written to $INSTDIR\${arch} (is a file in use?)."
    ${EndIf}
  !macroend
  !insertmacro ServiceFiles x86
  !insertmacro ServiceFiles x64

  ClearErrors
  ${If} $KeepReader == 1
    DetailPrint "The reader's libraries in $INSTDIR\$Arch stay"
  ${ElseIf} $Simulator == 1
    ${If} ${RunningX64}
      StrCpy $Arch x64
      SetOutPath "$INSTDIR\x64"
      File "${STAGE}\x64\simulator\trendcote.dll"
      File "${STAGE}\x64\simulator\WltRS.dll"
    ${Else}
      StrCpy $Arch x86
      SetOutPath "$INSTDIR\x86"
      File "${STAGE}\x86\simulator\trendcote.dll"
      File "${STAGE}\x86\simulator\WltRS.dll"
    ${EndIf}
    ; The sample resident card lies on the simulated reader.
    File "/oname=$INSTDIR\$Arch\simcard.ini" "${STAGE}\simulator\cards\resident.ini"
  ${Else}
    CopyFiles /SILENT "$Vendor\trendcote.dll" "$INSTDIR\$Arch\trendcote.dll"
    CopyFiles /SILENT "$Vendor\WltRS.dll" "$INSTDIR\$Arch\WltRS.dll"
  ${EndIf}
  ${If} ${Errors}
    !insertmacro Fail ${EXIT_WRITE_FAILED} "The reader's libraries could not be copied to $INSTDIR\$Arch."
  ${EndIf}

!ifdef HAVE_TRAY
  SetOutPath "$INSTDIR"
  File "${STAGE}\x86\bin\idcard-tray.exe"
!endif
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; Settings: what the switches or the pages chose; what they did not choose
  ; stays as the file has it (an upgrade), else the default.
  !insertmacro Settings '--if-missing serve.port=17600 serve.allow_origins= serve.logon_start=1'
  ${If} $PortGiven == 1
    !insertmacro Settings '"serve.port=$Port"'
  ${EndIf}
  ${If} $OriginsGiven == 1
    !insertmacro Settings '"serve.allow_origins=$Origins"'
  ${EndIf}
  ${If} $LogonGiven == 1
    !insertmacro Settings 'serve.logon_start=$LogonStart'
  ${EndIf}
  !insertmacro Settings '"desk.service=$INSTDIR\$Arch\idcard.exe"'

  ; The log-on start, as the settings file now says.
  ReadINIStr $LogonStart "${SETTINGS}" serve logon_start
  ${If} $LogonStart == 1
!ifdef HAVE_TRAY
    WriteRegStr HKCU "${RUN_KEY}" "recogn" '"$INSTDIR\idcard-tray.exe"'
!else
    ReadINIStr $Port "${SETTINGS}" serve port
    ReadINIStr $Origins "${SETTINGS}" serve allow_origins
    StrCpy $R2 ""
    ${If} $Origins != ""
      ${WordReplace} $Origins " " " --allow-origin " "+" $R2
      StrCpy $R2 " --allow-origin $R2"
    ${EndIf}
    WriteRegStr HKCU "${RUN_KEY}" "recogn" '"$INSTDIR\$Arch\idcard.exe" serve --port $Port$R2'
!endif
  ${Else}
    DeleteRegValue HKCU "${RUN_KEY}" "recogn"
  ${EndIf}

  WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "recogn identity card reader"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "Publisher" "recogn"
  WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\x86\idcard.exe"
  WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $R0 $R1 $R2
  WriteRegDWORD HKCU "${UNINST_KEY}" "EstimatedSize" $R0
  SetErrorLevel 0
SectionEnd

; ---- the uninstaller

Function un.onInit
  StrCpy $KeepSettings 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/KEEPSETTINGS" $R1
  ${IfNot} ${Errors}
    StrCpy $KeepSettings 1
  ${EndIf}
FunctionEnd

Function un.KeepPage
  !insertmacro MUI_HEADER_TEXT "Remove recogn" "The program, its log-on start and its uninstall entry are removed."
  nsDialogs::Create 1018
  Pop $Dialog
  ${NSD_CreateCheckBox} 0 0 100% 12u "Keep my settings (allowed web systems, port) for a later installation"
  Pop $LogonBox
  ${If} $KeepSettings == 1
    ${NSD_Check} $LogonBox
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function un.KeepPageLeave
  ${NSD_GetState} $LogonBox $R0
  ${If} $R0 == ${BST_CHECKED}
    StrCpy $KeepSettings 1
  ${Else}
    StrCpy $KeepSettings 0
  ${EndIf}
FunctionEnd

Section "Uninstall"
  ${If} ${FileExists} "$INSTDIR\x86\idcard.exe"
    DetailPrint "Stopping the running service"
    nsExec::ExecToStack '"$INSTDIR\x86\idcard.exe" stop --folder "$INSTDIR"'
    Pop $R0
    Pop $R1
  ${EndIf}
  DeleteRegValue HKCU "${RUN_KEY}" "recogn"
  DeleteRegKey HKCU "${UNINST_KEY}"

  ; Only what the installer and the programs put there: a folder that holds
  ; anything else stays, with that.
  !macro RemoveService arch
    Delete "$INSTDIR\${arch}\idcard.exe"
    Delete "$INSTDIR\${arch}\recogn.dll"
    Delete "$INSTDIR\${arch}\qx.dll"
    Delete "$INSTDIR\${arch}\trendcote.dll"
    Delete "$INSTDIR\${arch}\WltRS.dll"
    Delete "$INSTDIR\${arch}\simcard.ini"
    Delete "$INSTDIR\${arch}\plugin.ini"
    Delete "$INSTDIR\${arch}\serve-origins.txt"
    RMDir "$INSTDIR\${arch}"
  !macroend
  !insertmacro RemoveService x86
  !insertmacro RemoveService x64
  Delete "$INSTDIR\idcard-tray.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  ; The user's data of the service and the tray (token, port file, logs,
  ; settings): all of it, or all but the settings when asked to keep them.
  ${If} $KeepSettings == 1
    FindFirst $R0 $R1 "$LOCALAPPDATA\recogn\*"
    ${DoWhile} $R1 != ""
      ${If} $R1 != "."
      ${AndIf} $R1 != ".."
      ${AndIf} $R1 != "settings.ini"
        ${If} ${FileExists} "$LOCALAPPDATA\recogn\$R1\*.*"
          RMDir /r "$LOCALAPPDATA\recogn\$R1"
        ${Else}
          Delete "$LOCALAPPDATA\recogn\$R1"
        ${EndIf}
      ${EndIf}
      FindNext $R0 $R1
    ${Loop}
    FindClose $R0
  ${Else}
    RMDir /r "$LOCALAPPDATA\recogn"
  ${EndIf}
SectionEnd
