# The receipt archive.
# Headers are included by bare name in the generated type registrations.
include_directories(${CMAKE_CURRENT_LIST_DIR})

# The preview of one archived document: reprint and PDF.
list(APPEND LIRENZA_APP_SOURCES
  archive/anteprima_view_model.h archive/anteprima_view_model.cpp
)
list(APPEND LIRENZA_APP_QML
  qml/archive/AnteprimaScreen.qml
)
