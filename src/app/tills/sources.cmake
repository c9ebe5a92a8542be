# Several tills: the setup of the shop's server and the sync mark of the app bar.
include_directories(${CMAKE_CURRENT_LIST_DIR})
list(APPEND LIRENZA_APP_SOURCES
  tills/piu_casse_view_model.h tills/piu_casse_view_model.cpp
)
list(APPEND LIRENZA_APP_QML
  qml/tills/PiuCassePage.qml
  qml/tills/SyncMark.qml
)
