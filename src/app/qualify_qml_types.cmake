# Qualifies the QML_FOREIGN wrappers Qt's extractor writes (IN) with the mivo namespace (OUT):
# every type the layers register lives in it.
file(READ "${IN}" wrappers)
string(REGEX REPLACE "QML_FOREIGN\\(([A-Za-z_][A-Za-z0-9_]*)\\)" "QML_FOREIGN(mivo::\\1)"
       wrappers "${wrappers}")
file(WRITE "${OUT}" "${wrappers}")
