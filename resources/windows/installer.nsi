; The toy's Windows installer, for one user: it needs no administrator rights, as the program
; itself needs none, and installs into that user's own programs folder.
;
; makensis -DVERSION=1.0.0 -DFILES=<folder with the files to install> -DOUTFILE=<setup.exe> installer.nsi
; /S installs silently, and the uninstaller's /S removes silently.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
; Installed files are dated when they are installed, and the installer carries no build date.
SetDateSave off
ManifestDPIAware true

!include MUI2.nsh
!include FileFunc.nsh

!define TITLE "Трюмель"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\tryumel"
!define SHORTCUT "$SMPROGRAMS\${TITLE}.lnk"
!define UNINSTALLER_TRIES 100   ; deletions of the uninstaller tried, 0.1 s apart: 10 s

Name "${TITLE}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\tryumel"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "tryumel ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${TITLE}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}.0"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}.0"
VIAddVersionKey /LANG=1033 "FileDescription" "Installs ${TITLE}, a desktop toy of blocks in a moving window"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 the tryumel authors"

!define MUI_ICON "${FILES}\tryumel.ico"
!define MUI_UNICON "${FILES}\tryumel.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\tryumel.exe"
!insertmacro MUI_PAGE_LICENSE "${FILES}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; In the user's language where it is one of these, as Windows reports it; in English otherwise.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Russian"

LangString PUBLISHER ${LANG_ENGLISH} "the tryumel authors"
LangString PUBLISHER ${LANG_RUSSIAN} "авторы tryumel"
LangString SHORTCUT_COMMENT ${LANG_ENGLISH} "Move the window with the arrow keys and watch the blocks inside tumble"
LangString SHORTCUT_COMMENT ${LANG_RUSSIAN} "Двигайте окно стрелками и смотрите, как кувыркаются кубики внутри"

Section
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    File "${FILES}\tryumel.exe"
    File "${FILES}\README.txt"
    File "${FILES}\LICENSE.txt"
    File "${FILES}\THIRD-PARTY-NOTICES.txt"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    ; The shortcut starts the toy in the user's Pictures folder, where F12 saves its screenshots.
    SetOutPath "$PICTURES"
    CreateShortcut "${SHORTCUT}" "$INSTDIR\tryumel.exe" "" "$INSTDIR\tryumel.exe" 0 SW_SHOWNORMAL "" \
        "$(SHORTCUT_COMMENT)"

    ; Apps & features lists the toy for this user, with its icon, size and uninstaller.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${TITLE}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "$(PUBLISHER)"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Comments" "$(SHORTCUT_COMMENT)"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tryumel.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext current
    Delete "$INSTDIR\tryumel.exe"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
    ; This runs from a copy of the uninstaller, which the one in the folder starts just before it
    ; ends; until it has ended its file cannot be deleted, and a folder left with it in would stay.
    StrCpy $0 0
    deleteUninstaller:
    Delete "$INSTDIR\uninstall.exe"
    IfFileExists "$INSTDIR\uninstall.exe" 0 uninstallerDeleted
    IntOp $0 $0 + 1
    IntCmp $0 ${UNINSTALLER_TRIES} uninstallerDeleted
    Sleep 100
    Goto deleteUninstaller
    uninstallerDeleted:
    RMDir "$INSTDIR"
    Delete "${SHORTCUT}"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
