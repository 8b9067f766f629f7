; A game's installer that installs the Tessaguard services with the game and
; removes them with it, as docs/integration.md describes. Built with NSIS 3:
;
;   makensis -DTGSVC=/path/to/tgsvc.exe -DOUTFILE=/path/to/setup.exe \
;            [-DAMD64] game-installer.nsi
;
; Without -DAMD64 it is the usual 32-bit installer: it then reads the
; registry's 64-bit view and reaches the real system directory on 64-bit
; Windows (see "32-bit installers" in integration.md). Silent use:
;   setup.exe /S [/D=C:\Games\Ashen Meridian]   (/D= last and unquoted)
;   "C:\Games\Ashen Meridian\uninstall.exe" /S
; The installer's own exit code: 0 done; otherwise the setup program's code
; when the services could not be installed (see the table in
; integration.md), so a deployment tool can tell a retry from a failure.

Unicode true
!ifdef AMD64
Target amd64-unicode
!endif
!include "LogicLib.nsh"
!include "x64.nsh"

!ifndef TGSVC
!error "give the setup program: -DTGSVC=/path/to/tgsvc.exe"
!endif
!ifndef OUTFILE
!define OUTFILE "ashen-meridian-setup.exe"
!endif

Name "Ashen Meridian"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Ashen Meridian"
RequestExecutionLevel admin

; The game's own agreement page would show the services' agreement too:
; the setup program is then run with --i-accept-the-tg-eula.
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; How often a run that finds another setup run in progress (12) is retried.
!define BUSY_TRIES 10
!define BUSY_PAUSE_MS 30000

Var Code
Var Tries

!macro Use64BitViews
  ${If} ${RunningX64}
    ; The services' keys and the system directory of 64-bit Windows, not
    ; the 32-bit views that a 32-bit installer gets by default.
    SetRegView 64
    ${DisableX64FSRedirection}
  ${EndIf}
!macroend

Function .onInit
  !insertmacro Use64BitViews
FunctionEnd

Function un.onInit
  !insertmacro Use64BitViews
FunctionEnd

; Runs the setup program with the install switches; retries while another
; setup run holds the machine. The exit code is left in $Code.
Function RunServicesSetup
  StrCpy $Tries 0
  ${Do}
    ExecWait '"$PLUGINSDIR\tgsvc.exe" -i --no-display --i-accept-the-tg-eula \
--install-dlls="$INSTDIR" --report="$INSTDIR\tessaguard-install.json"' $Code
    ${If} $Code != 12
    ${OrIf} $Tries >= ${BUSY_TRIES}
      ${ExitDo}
    ${EndIf}
    IntOp $Tries $Tries + 1
    DetailPrint "Another Tessaguard setup run is in progress; trying again shortly."
    Sleep ${BUSY_PAUSE_MS}
  ${Loop}
FunctionEnd

; Ends the installer with the setup program's code: the services are not
; installed. A code for a lasting cause says so, a passing one says when to
; try again.
Function FailWithCode
  ${Select} $Code
  ${Case3} 3 7 12
    DetailPrint "Tessaguard could not be installed now (code $Code): try again later."
    ${If} $Code != 12
      SetRebootFlag true
    ${EndIf}
  ${Case} 13
    DetailPrint "This installer is damaged or not the publisher's (code 13): download it again."
  ${CaseElse}
    DetailPrint "Tessaguard could not be installed (code $Code)."
  ${EndSelect}
  SetErrorLevel $Code
  Abort
FunctionEnd

Section "Ashen Meridian"
  SetOutPath "$INSTDIR"
  ; The game's own files go here.
  FileOpen $0 "$INSTDIR\ashen-meridian.txt" w
  FileWrite $0 "Ashen Meridian"
  FileClose $0
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The setup program runs from a temporary folder; it copies itself into
  ; the game folder as the uninstaller of the services.
  InitPluginsDir
  File "/oname=$PLUGINSDIR\tgsvc.exe" "${TGSVC}"
  Call RunServicesSetup
  ${Select} $Code
  ${Case} 0
    DetailPrint "Tessaguard installed and tested."
  ${Case2} 9 11
    ; Installed but not whole: mend it once.
    ExecWait '"$INSTDIR\tgsvc.exe" --repair' $Code
    DetailPrint "Tessaguard repaired (code $Code)."
  ${Case} 10
    ; Installed; the self-test failed. The game may still run; the report
    ; is what the studio's support asks for.
    DetailPrint "Tessaguard's self-test failed: see $INSTDIR\tessaguard-install.json."
  ${CaseElse}
    Call FailWithCode
  ${EndSelect}
SectionEnd

Section "Uninstall"
  ; The copy that the install registered removes the services. It lies in
  ; the game folder, or in the system directory when other users could
  ; change the game folder: the entry says where.
  ReadRegStr $0 HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\TessaguardSvc" \
    "QuietUninstallString"
  ${If} $0 != ""
    ExecWait '$0' $Code
    ${If} $Code != 0
      DetailPrint "Tessaguard's uninstall ended with code $Code."
      SetErrorLevel $Code
    ${EndIf}
  ${EndIf}
  Delete "$INSTDIR\ashen-meridian.txt"
  Delete "$INSTDIR\tessaguard-install.json"
  Delete "$INSTDIR\tgsvc.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir /r "$INSTDIR"
SectionEnd
