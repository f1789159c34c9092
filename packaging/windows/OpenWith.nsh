; "Open with" for JPEG files, the default of none: the application's own key with the types it
; takes and its open command, a ProgID with the same command, and the ProgID among each
; extension's OpenWithProgids. An extension's key is never taken over: its default value and
; everything else in it stay as they are, and a key that was there only for polymark goes with
; it. SHCTX is the machine's classes for an install for all users, else the user's own.

!define POLYMARK_CLASSES "Software\Classes"
!define POLYMARK_APPLICATION "${POLYMARK_CLASSES}\Applications\polymark.exe"
!define POLYMARK_PROGID "polymark.jpeg"
!define POLYMARK_OPEN `"$INSTDIR\polymark.exe" "%1"`

!macro PolymarkOpenWithType EXTENSION
  WriteRegStr SHCTX "${POLYMARK_APPLICATION}\SupportedTypes" "${EXTENSION}" ""
  WriteRegStr SHCTX "${POLYMARK_CLASSES}\${EXTENSION}\OpenWithProgids" "${POLYMARK_PROGID}" ""
!macroend

!macro PolymarkNoOpenWithType EXTENSION
  DeleteRegValue SHCTX "${POLYMARK_CLASSES}\${EXTENSION}\OpenWithProgids" "${POLYMARK_PROGID}"
  DeleteRegKey /ifempty SHCTX "${POLYMARK_CLASSES}\${EXTENSION}\OpenWithProgids"
  DeleteRegKey /ifempty SHCTX "${POLYMARK_CLASSES}\${EXTENSION}"
!macroend

; Explorer reads the associations again.
!macro PolymarkAssociationsChanged
  System::Call "shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)"
!macroend

!macro PolymarkRegisterOpenWith
  WriteRegStr SHCTX "${POLYMARK_APPLICATION}" "FriendlyAppName" "polymark"
  WriteRegStr SHCTX "${POLYMARK_APPLICATION}\DefaultIcon" "" "$INSTDIR\polymark.exe,0"
  WriteRegStr SHCTX "${POLYMARK_APPLICATION}\shell\open\command" "" `${POLYMARK_OPEN}`
  WriteRegStr SHCTX "${POLYMARK_CLASSES}\${POLYMARK_PROGID}" "" "JPEG image"
  WriteRegStr SHCTX "${POLYMARK_CLASSES}\${POLYMARK_PROGID}\DefaultIcon" "" "$INSTDIR\polymark.exe,0"
  WriteRegStr SHCTX "${POLYMARK_CLASSES}\${POLYMARK_PROGID}\shell\open\command" "" `${POLYMARK_OPEN}`
  !insertmacro PolymarkOpenWithType ".jpg"
  !insertmacro PolymarkOpenWithType ".jpeg"
  !insertmacro PolymarkOpenWithType ".jpe"
  !insertmacro PolymarkOpenWithType ".jfif"
  !insertmacro PolymarkAssociationsChanged
!macroend

!macro PolymarkUnregisterOpenWith
  DeleteRegKey SHCTX "${POLYMARK_APPLICATION}"
  DeleteRegKey SHCTX "${POLYMARK_CLASSES}\${POLYMARK_PROGID}"
  !insertmacro PolymarkNoOpenWithType ".jpg"
  !insertmacro PolymarkNoOpenWithType ".jpeg"
  !insertmacro PolymarkNoOpenWithType ".jpe"
  !insertmacro PolymarkNoOpenWithType ".jfif"
  !insertmacro PolymarkAssociationsChanged
!macroend
