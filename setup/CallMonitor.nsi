; The setup program of CallMonitor, in Simplified Chinese. Built by setup/CMakeLists.txt:
;   makensis -INPUTCHARSET UTF8 -DTARGET=x86-unicode -DVERSION=1.0.0 -DPROGRAM=CallMonitor.exe
;            -DOUTFILE=CallMonitor-1.0.0-setup.exe CallMonitor.nsi
; TARGET is x86-unicode for the 32-bit program that ships, amd64-unicode for the 64-bit build
; that the tests run under 64-bit Wine. Either way the setup program has the program's own
; bitness, so it writes the same registry view and the same Program Files folder as the
; program itself does ("Program Files (x86)" and WOW6432Node for the 32-bit one on 64-bit
; Windows), and nothing here depends on the bitness.
;
; Switches (the NSIS ones): /S silent; /D=C:\Folder the target folder (last on the line,
; no quotes). The uninstaller: /S silent; /REMOVESETTINGS also removes the settings files.

Unicode true
Target ${TARGET}
SetCompressor /SOLID lzma
; The installed program carries its own time in the setup program only when asked: without
; it the setup program is the same for the same program, whenever it was built.
SetDateSave off

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh
!include StrFunc.nsh
${StrLoc}

!define PRODUCT "ZarvelCRM来电监视"
!define PUBLISHER "Zarvel"
; Names the program and the system see: the same as the program's own.
!define MAIN_WINDOW_CLASS "TfrmArdwen"
!define RUN_KEY "SOFTWARE\Microsoft\Windows\CurrentVersion\Run"
!define AUTOSTART_NAME "ZarvelCRM来电监视程序"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\CallMonitor"
!define UNINSTALLER "Uninstall.exe"
; tel: and callto: links dial through the program ("CallMonitor.exe" "tel:NUMBER"). Windows
; Vista and later list every program that declares a scheme (its Capabilities, named under
; RegisteredApplications) among their default programs (Windows 10 and 11: default apps) and
; open the chosen one's ProgID. Windows XP, and later ones while nobody has chosen, open the
; scheme's own key among the classes, which only one program can have. HKLM\Software\Classes
; is one key in both registry views.
!define APP_KEY "Software\Zarvel\CallMonitor"
!define CAPABILITIES_KEY "${APP_KEY}\Capabilities"
; The schemes whose own key this installation made, each with the command it wrote there:
; what the uninstaller may remove, and what an upgrade writes again for its folder.
!define TAKEN_SCHEMES_KEY "${APP_KEY}\TakenUrlSchemes"
!define REGISTERED_APPLICATIONS_KEY "Software\RegisteredApplications"
!define REGISTERED_NAME "CallMonitor"
!define LINK_PROGID "CallMonitor.Url"
!define LINK_DESCRIPTION "${PRODUCT} 拨号链接"
; A signed release signs the uninstaller as makensis writes it (-DSIGN=setup/sign).
!ifdef SIGN
  !uninstfinalize '"${SIGN}" "%1" ${UNINSTALLER}'
!endif
; How long a monitor gets to close (it stops its box and tells the CRM first).
!define CLOSE_PATIENCE_MS 20000
; Exit code of a run that stopped with nothing changed: a monitor did not close, or a file to
; replace or remove is held open by another process (0: done; 1: cancelled by the user).
!define EXIT_STOPPED 2

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\Zarvel"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
; A file that cannot be written stops the setup: never a half-replaced installation.
AllowSkipFiles off
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=2052 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=2052 "FileDescription" "${PRODUCT} 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "${PUBLISHER}"

Var MonitorWasRunning

; The program's own icon (the orange-red heart) and a picture of our own, not NSIS's.
!define MUI_ICON "../src/app/win32/res/box-present.ico"
!define MUI_UNICON "../src/app/win32/res/box-present.ico"
!define MUI_WELCOMEFINISHPAGE_BITMAP "welcome.bmp"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "welcome.bmp"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_TEXT "${PRODUCT} ${VERSION} 已安装在$\r$\n$INSTDIR。$\r$\n$\r$\n以后每次登录 Windows 时它会自动启动。"
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "现在启动来电监视程序"
!define MUI_FINISHPAGE_RUN_FUNCTION StartMonitor
!insertmacro MUI_PAGE_WELCOME
!define MUI_DIRECTORYPAGE_TEXT_TOP "安装程序将把 ${PRODUCT} 安装到下面的文件夹。$\r$\n若选择 Program Files 以外的文件夹，安装程序会给它设置与 Program Files 相同的权限：管理员和 SYSTEM 完全控制，其他用户只能读取和运行，不再继承上级文件夹的权限。"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "SimpChinese"

; Closes a running monitor the way its own exit command does: WM_CLOSE to its main window,
; which it handles without asking (the exit question belongs to the tray menu's command
; alone, and a question open at the time goes with the window). The program then tells the
; CRM that no box is present and ends; this waits for the process itself to end, so that its
; file is free. One that does not end in time is left running and the setup stops.
!macro CLOSE_MONITOR un
Function ${un}CloseMonitor
  StrCpy $MonitorWasRunning 0
  ${Do}
    FindWindow $0 "${MAIN_WINDOW_CLASS}"
    ${IfThen} $0 == 0 ${|} ${ExitDo} ${|}
    StrCpy $MonitorWasRunning 1
    System::Call "user32::GetWindowThreadProcessId(p r0, *i .r1) i"
    System::Call "kernel32::OpenProcess(i 0x00100000, i 0, i r1) p .r2"  ; SYNCHRONIZE
    SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=${CLOSE_PATIENCE_MS}
    ${If} $2 P<> 0
      System::Call "kernel32::WaitForSingleObject(p r2, i ${CLOSE_PATIENCE_MS}) i .r3"
      System::Call "kernel32::CloseHandle(p r2)"
    ${Else}
      ; A process this one may not wait on: its window going is the sign.
      StrCpy $3 1
      ${For} $4 1 100
        System::Call "user32::IsWindow(p r0) i .r5"
        ${If} $5 == 0
          StrCpy $3 0
          ${ExitFor}
        ${EndIf}
        Sleep 200
      ${Next}
    ${EndIf}
    ${If} $3 <> 0
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "来电监视程序没有退出。$\r$\n请从它的托盘菜单选择“退 出”，然后点“重试”。" /SD IDCANCEL IDRETRY +2
      SetErrorLevel ${EXIT_STOPPED}
      Abort "来电监视程序仍在运行。"
    ${EndIf}
  ${Loop}
FunctionEnd
!macroend
!insertmacro CLOSE_MONITOR ""
!insertmacro CLOSE_MONITOR "un."

; Removes the autostart value under root when it starts this copy of the program: its path
; in quotes, or without them as older versions wrote it. A value naming another copy stays.
!macro DELETE_OWN_AUTOSTART root
  ReadRegStr $0 ${root} "${RUN_KEY}" "${AUTOSTART_NAME}"
  ${If} $0 == '"$INSTDIR\CallMonitor.exe"'
  ${OrIf} $0 == "$INSTDIR\CallMonitor.exe"
    DeleteRegValue ${root} "${RUN_KEY}" "${AUTOSTART_NAME}"
  ${EndIf}
!macroend

; Stops the setup (or the uninstaller) before it changes anything when the file on the stack
; cannot be replaced: another process holds it without sharing it for writing, such as a
; monitor in another user's session, which no window of this session shows. Replacing it
; anyway would leave half an installation; NSIS alone would skip the file in a silent run and
; report success. An interactive run may retry once the file is free.
!macro FILE_FREE_OR_STOP un
Function ${un}FileFreeOrStop
  Exch $0
  Push $1
  Push $2
  ${Do}
    ; GENERIC_WRITE | DELETE, sharing everything: fails only while another handle forbids it.
    System::Call "kernel32::CreateFileW(w r0, i 0x40010000, i 7, p 0, i 3, i 0x80, p 0) p .r1 ?e"
    Pop $2
    ${If} $1 P<> -1
      System::Call "kernel32::CloseHandle(p r1)"
      ${ExitDo}
    ${EndIf}
    ${If} $2 == 2  ; ERROR_FILE_NOT_FOUND: nothing to replace
    ${OrIf} $2 == 3  ; ERROR_PATH_NOT_FOUND
      ${ExitDo}
    ${EndIf}
    DetailPrint "无法替换 $0（错误 $2）。"
    !if "${un}" == "un."
      MessageBox MB_RETRYCANCEL|MB_ICONSTOP \
        "无法删除 $0：$\r$\n它正被另一个程序使用，例如另一位用户登录后运行的来电监视程序。$\r$\n$\r$\n请让该用户退出来电监视程序（或注销），然后点“重试”。$\r$\n点“取消”停止卸载，程序保持原样。" \
        /SD IDCANCEL IDRETRY retry
      SetErrorLevel ${EXIT_STOPPED}
      Abort "卸载已停止：$0 正在使用中，程序保持原样。"
    !else
      MessageBox MB_RETRYCANCEL|MB_ICONSTOP \
        "无法替换 $0：$\r$\n它正被另一个程序使用，例如另一位用户登录后运行的来电监视程序。$\r$\n$\r$\n请让该用户退出来电监视程序（或注销），然后点“重试”。$\r$\n点“取消”停止安装，已安装的版本保持原样。" \
        /SD IDCANCEL IDRETRY retry
      SetErrorLevel ${EXIT_STOPPED}
      Abort "安装已停止：$0 正在使用中，已安装的版本保持原样。"
    !endif
    retry:
  ${Loop}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro FILE_FREE_OR_STOP ""
!insertmacro FILE_FREE_OR_STOP "un."

; Every file the setup replaces, or the uninstaller removes, free before the first change.
!macro FILES_FREE_OR_STOP un
  Push "$INSTDIR\CallMonitor.exe"
  Call ${un}FileFreeOrStop
  Push "$INSTDIR\${UNINSTALLER}"
  Call ${un}FileFreeOrStop
!macroend

; A folder outside Program Files (chosen with /D= or on the folder page) gets the rights that
; Program Files has, before any file goes in: administrators and SYSTEM full control, users
; read and run, nothing inherited. Otherwise it keeps whatever its parent grants, on a data
; drive often "modify" for every user, who could then replace CallMonitor.exe (started at
; every log-on) or the uninstaller (run by administrators). The well-known SIDs keep the
; command right on every language of Windows. First every explicit right in the folder goes
; (a planted file's too), then the folder's own list replaces the inherited one and passes
; on to all it holds.
!define ICACLS_RESET '/reset /T /C /Q'
!define ICACLS_LOCK '/inheritance:r /grant:r *S-1-5-32-544:(OI)(CI)F *S-1-5-18:(OI)(CI)F *S-1-5-32-545:(OI)(CI)RX /Q'

; True ($0 = 1) when $INSTDIR lies inside one of the Program Files folders.
Function InProgramFiles
  Push $1
  StrCpy $0 0
  ${ForEach} $1 1 2 + 1
    ${If} $1 == 1
      StrLen $2 "$PROGRAMFILES\"
      StrCpy $3 "$INSTDIR" $2
      ${IfThen} $3 == "$PROGRAMFILES\" ${|} StrCpy $0 1 ${|}
    ${Else}
      StrLen $2 "$PROGRAMFILES64\"
      StrCpy $3 "$INSTDIR" $2
      ${IfThen} $3 == "$PROGRAMFILES64\" ${|} StrCpy $0 1 ${|}
    ${EndIf}
  ${Next}
  ; A path that climbs out again ("..") is not trusted to stay inside.
  ${StrLoc} $2 "$INSTDIR" ".." ">"
  ${IfThen} $2 != "" ${|} StrCpy $0 0 ${|}
  Pop $1
FunctionEnd

Function LockFolderOutsideProgramFiles
  Call InProgramFiles
  ${IfThen} $0 == 1 ${|} Return ${|}
  DetailPrint "$INSTDIR 不在 Program Files 中：设置与 Program Files 相同的权限（管理员和 SYSTEM 完全控制，用户只读和运行）。"
  ${ForEach} $1 1 2 + 1
    ${If} $1 == 1
      nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$INSTDIR" ${ICACLS_RESET}'
    ${Else}
      nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$INSTDIR" ${ICACLS_LOCK}'
    ${EndIf}
    Pop $2
    ${If} $2 != 0
      MessageBox MB_OK|MB_ICONSTOP \
        "无法设置文件夹 $INSTDIR 的权限（icacls 返回 $2）。$\r$\n为防止其他用户替换程序文件，安装已停止。$\r$\n请选择 Program Files 中的文件夹，或检查该文件夹所在的驱动器。" /SD IDOK
      SetErrorLevel ${EXIT_STOPPED}
      Abort "安装已停止：无法设置 $INSTDIR 的权限。"
    ${EndIf}
  ${Next}
FunctionEnd

; The keys that make a link open the program: the link as the program's argument, the
; program's path in quotes, so that Windows never splits it at a space.
!macro WRITE_LINK_HANDLER key description
  WriteRegStr HKLM "${key}" "" "${description}"
  WriteRegStr HKLM "${key}" "URL Protocol" ""
  WriteRegStr HKLM "${key}\DefaultIcon" "" "$INSTDIR\CallMonitor.exe,0"
  WriteRegStr HKLM "${key}\shell\open\command" "" '"$INSTDIR\CallMonitor.exe" "%1"'
!macroend

; Gives back the key of the scheme on the stack when this installation made it and it still
; runs the command written then; one that another program has taken since stays its own.
; Either way the scheme no longer counts as taken by this installation.
!macro RELEASE_SCHEME un
Function ${un}ReleaseScheme
  Exch $0
  Push $1
  Push $2
  ReadRegStr $1 HKLM "${TAKEN_SCHEMES_KEY}" $0
  ReadRegStr $2 HKLM "Software\Classes\$0\shell\open\command" ""
  ${If} $1 != ""
  ${AndIf} $1 == $2
    DeleteRegKey HKLM "Software\Classes\$0"
  ${EndIf}
  DeleteRegValue HKLM "${TAKEN_SCHEMES_KEY}" $0
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro RELEASE_SCHEME ""
!insertmacro RELEASE_SCHEME "un."

; Takes the scheme's own key, on the stack, when no program has it: no key of that name among
; the classes, the machine's or the installing user's (HKCR shows both on Windows, not on
; Wine, so the user's are asked as well). Run after ReleaseScheme, so that an upgrade takes
; again, for its own folder, what the installation before it had taken.
Function TakeSchemeWhenFree
  Exch $0
  Push $1
  ; EnumRegKey sets the error flag only when the key itself cannot be opened.
  ClearErrors
  EnumRegKey $1 HKCR $0 0
  ${IfNot} ${Errors}
    DetailPrint "$0: 已由其他程序处理，保持不变。"
  ${Else}
    ClearErrors
    EnumRegKey $1 HKCU "Software\Classes\$0" 0
    ${IfNot} ${Errors}
      DetailPrint "$0: 已由其他程序处理，保持不变。"
    ${Else}
      !insertmacro WRITE_LINK_HANDLER "Software\Classes\$0" "URL:${LINK_DESCRIPTION}"
      WriteRegStr HKLM "${TAKEN_SCHEMES_KEY}" $0 '"$INSTDIR\CallMonitor.exe" "%1"'
    ${EndIf}
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

!macro RENEW_SCHEME scheme
  Push "${scheme}"
  Call ReleaseScheme
  Push "${scheme}"
  Call TakeSchemeWhenFree
!macroend

; Declares the program for both schemes, always, and takes each scheme's own key when free.
Function RegisterForLinks
  !insertmacro WRITE_LINK_HANDLER "Software\Classes\${LINK_PROGID}" "${LINK_DESCRIPTION}"
  WriteRegStr HKLM "Software\Classes\${LINK_PROGID}" "FriendlyTypeName" "${LINK_DESCRIPTION}"
  WriteRegStr HKLM "${CAPABILITIES_KEY}" "ApplicationName" "${PRODUCT}"
  WriteRegStr HKLM "${CAPABILITIES_KEY}" "ApplicationDescription" \
    "用来电盒拨打网页、邮件和通讯录中的电话号码链接（tel: 和 callto:）。"
  WriteRegStr HKLM "${CAPABILITIES_KEY}" "ApplicationIcon" "$INSTDIR\CallMonitor.exe,0"
  WriteRegStr HKLM "${CAPABILITIES_KEY}\URLAssociations" "tel" "${LINK_PROGID}"
  WriteRegStr HKLM "${CAPABILITIES_KEY}\URLAssociations" "callto" "${LINK_PROGID}"
  WriteRegStr HKLM "${REGISTERED_APPLICATIONS_KEY}" "${REGISTERED_NAME}" "${CAPABILITIES_KEY}"
  !insertmacro RENEW_SCHEME "tel"
  !insertmacro RENEW_SCHEME "callto"
  ; SHCNE_ASSOCCHANGED: the shell reads the associations again.
  System::Call "shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)"
FunctionEnd

; Removes what RegisterForLinks wrote, and of the schemes' own keys only this installation's.
Function un.UnregisterForLinks
  Push "tel"
  Call un.ReleaseScheme
  Push "callto"
  Call un.ReleaseScheme
  DeleteRegKey HKLM "${TAKEN_SCHEMES_KEY}"
  DeleteRegKey HKLM "Software\Classes\${LINK_PROGID}"
  DeleteRegKey HKLM "${CAPABILITIES_KEY}"
  ReadRegStr $0 HKLM "${REGISTERED_APPLICATIONS_KEY}" "${REGISTERED_NAME}"
  ${IfThen} $0 == "${CAPABILITIES_KEY}" ${|} DeleteRegValue HKLM "${REGISTERED_APPLICATIONS_KEY}" "${REGISTERED_NAME}" ${|}
  DeleteRegKey /ifempty HKLM "${APP_KEY}"
  DeleteRegKey /ifempty HKLM "Software\Zarvel"
  System::Call "shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)"
FunctionEnd

; Started by the shell of the logged-on user, so that a setup program run as administrator
; never leaves the monitor running elevated.
Function StartMonitor
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\CallMonitor.exe"'
FunctionEnd

Function .onInit
  SetShellVarContext all
FunctionEnd

Section "CallMonitor"
  SectionIn RO
  Call CloseMonitor
  !insertmacro FILES_FREE_OR_STOP ""
  CreateDirectory "$INSTDIR"
  Call LockFolderOutsideProgramFiles
  SetOutPath "$INSTDIR"
  ; config.ini and Telconfig.ini are not part of the setup: those there stay as they are.
  ; A file taken between the check and the copy stops the setup as well, before any entry
  ; names the new version.
  ClearErrors
  File "/oname=CallMonitor.exe" "${PROGRAM}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  ${If} ${Errors}
    SetErrorLevel ${EXIT_STOPPED}
    Abort "安装已停止：无法写入 $INSTDIR 中的文件。"
  ${EndIf}

  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\CallMonitor.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\卸载 ${PRODUCT}.lnk" "$INSTDIR\${UNINSTALLER}"

  ; The value the program itself writes at start-up: the same name, the path in quotes, so
  ; that Windows never splits it at a space and runs "C:\Program.exe" or "D:\Call.exe".
  WriteRegStr HKLM "${RUN_KEY}" "${AUTOSTART_NAME}" '"$INSTDIR\CallMonitor.exe"'

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\CallMonitor.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/M=*.exe /S=0K /G=0" $0 $1 $2  ; the program and the uninstaller, in KiB
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0

  Call RegisterForLinks

  ; A monitor closed for the upgrade runs again at once (the finish page offers it otherwise).
  ${If} $MonitorWasRunning == 1
    Call StartMonitor
  ${EndIf}
SectionEnd

Section "un.来电监视程序"
  SectionIn RO
  Call un.CloseMonitor
  !insertmacro FILES_FREE_OR_STOP "un."
  Delete "$INSTDIR\CallMonitor.exe"
  Delete "$INSTDIR\${UNINSTALLER}"
  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\卸载 ${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Call un.UnregisterForLinks
  ; Where the program wrote it: for every user, or this user's own when the machine's was refused.
  !insertmacro DELETE_OWN_AUTOSTART HKLM
  !insertmacro DELETE_OWN_AUTOSTART HKCU
SectionEnd

Section /o "un.删除设置文件" RemoveSettings
  Delete "$INSTDIR\config.ini"
  Delete "$INSTDIR\Telconfig.ini"
  ; The user's own copies: under the application data, and what file virtualisation kept
  ; for a program that once ran without a manifest (the folder's path without its drive).
  SetShellVarContext current
  Delete "$APPDATA\CallMonitor\config.ini"
  Delete "$APPDATA\CallMonitor\Telconfig.ini"
  RMDir "$APPDATA\CallMonitor"
  StrCpy $0 "$INSTDIR" "" 3
  Delete "$LOCALAPPDATA\VirtualStore\$0\config.ini"
  Delete "$LOCALAPPDATA\VirtualStore\$0\Telconfig.ini"
  SetShellVarContext all
SectionEnd

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${RemoveSettings} \
    "同时删除 config.ini（拨外线号码）和 Telconfig.ini（来电信号强弱），包括用户文件夹中的副本。"
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END

; Last: the folder goes only when nothing is left in it (kept settings keep it).
Section "-un.Folder"
  RMDir "$INSTDIR"
SectionEnd

Function un.onInit
  SetShellVarContext all
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVESETTINGS" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${RemoveSettings} ${SF_SELECTED}
  ${EndIf}
FunctionEnd
