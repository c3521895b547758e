; The Windows installer: the programs and their fonts under Program Files,
; a Start-menu entry, an uninstaller and its entry in "Apps & features".
;   makensis -DVERSION=0.1.0 -DSTAGE=<folder with the zip's files> -DICON=<.ico> -DOUTFILE=<setup.exe>
;            -DBITS=64|32 -DTARGET=amd64-unicode|x86-unicode installer.nsi
; The installer has the program's own width: the 64-bit one runs where the
; program does (Wine without wine32 too), the 32-bit one installs into the
; 32-bit Program Files and registry view on 64-bit Windows.
Target ${TARGET}
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!define APPNAME "Vexilon64"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APPNAME}"

!if ${BITS} == 64
  !define PROGRAMS "$PROGRAMFILES64"
  !define DISPLAYNAME "${APPNAME}"
!else
  !define PROGRAMS "$PROGRAMFILES32"
  !define DISPLAYNAME "${APPNAME} (32-bit)"
!endif

Name "${APPNAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "${PROGRAMS}\${APPNAME}"
InstallDirRegKey HKLM "Software\${APPNAME}" "InstallDir"
Icon "${ICON}"
UninstallIcon "${ICON}"

; A running program's file cannot be replaced or removed: it is opened for
; writing (which changes nothing) until that works or the user gives up.
!macro CLOSE_PROGRAM_FIRST
  IfFileExists "$INSTDIR\vexilon64.exe" 0 closed
  check:
    ClearErrors
    FileOpen $0 "$INSTDIR\vexilon64.exe" a
    IfErrors 0 open
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${APPNAME} is running. Close it, then choose Retry." /SD IDCANCEL IDRETRY check
    Abort
  open:
    FileClose $0
  closed:
!macroend

Function .onInit
  !insertmacro CLOSE_PROGRAM_FIRST
FunctionEnd

Function un.onInit
  !insertmacro CLOSE_PROGRAM_FIRST
FunctionEnd

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Install"
  SetRegView ${BITS}
  SetOutPath "$INSTDIR"
  File "${STAGE}/vexilon64.exe"
  File "${STAGE}/vexilon64-replay.exe"
  File "${STAGE}/README.txt"
  File "${STAGE}/LICENSE.txt"
  File "${STAGE}/THIRD-PARTY.txt"
  SetOutPath "$INSTDIR\fonts"
  File "${STAGE}/fonts/*.ttf"
  SetOutPath "$INSTDIR\licenses"
  File "${STAGE}/licenses/*.txt"
  SetOutPath "$INSTDIR"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\${APPNAME}"
  CreateShortcut "$SMPROGRAMS\${APPNAME}\${DISPLAYNAME}.lnk" "$INSTDIR\vexilon64.exe"
  CreateShortcut "$SMPROGRAMS\${APPNAME}\Uninstall ${DISPLAYNAME}.lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "Software\${APPNAME}" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTKEY}" "DisplayName" "${DISPLAYNAME}"
  WriteRegStr HKLM "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTKEY}" "Publisher" "The Vexilon64 developers"
  WriteRegStr HKLM "${UNINSTKEY}" "DisplayIcon" "$INSTDIR\vexilon64.exe"
  WriteRegStr HKLM "${UNINSTKEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTKEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTKEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTKEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTKEY}" "NoRepair" 1
SectionEnd

; The settings in %APPDATA%\Vexilon64 are the user's and stay.
Section "Uninstall"
  SetRegView ${BITS}
  SetShellVarContext all
  Delete "$SMPROGRAMS\${APPNAME}\${DISPLAYNAME}.lnk"
  Delete "$SMPROGRAMS\${APPNAME}\Uninstall ${DISPLAYNAME}.lnk"
  RMDir "$SMPROGRAMS\${APPNAME}"
  Delete "$INSTDIR\fonts\*.ttf"
  RMDir "$INSTDIR\fonts"
  Delete "$INSTDIR\licenses\*.txt"
  RMDir "$INSTDIR\licenses"
  Delete "$INSTDIR\vexilon64.exe"
  Delete "$INSTDIR\vexilon64-replay.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\THIRD-PARTY.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTKEY}"
  DeleteRegKey HKLM "Software\${APPNAME}"
SectionEnd
