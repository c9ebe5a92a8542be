# The receipt archive: searches, the receipt list, the void and the preview.
# Headers are included by bare name in the generated type registrations.
include_directories(${CMAKE_CURRENT_LIST_DIR})
list(APPEND LIRENZA_APP_SOURCES
  archive/receipt_list_model.h archive/receipt_list_model.cpp
  archive/scontrini_view_model.h archive/scontrini_view_model.cpp
)
list(APPEND LIRENZA_APP_QML
  qml/archive/ReceiptList.qml
  qml/archive/ScontriniPage.qml
)

# The preview of one archived document: reprint and PDF.
list(APPEND LIRENZA_APP_SOURCES
  archive/anteprima_view_model.h archive/anteprima_view_model.cpp
)
list(APPEND LIRENZA_APP_QML
  qml/archive/AnteprimaScreen.qml
)
