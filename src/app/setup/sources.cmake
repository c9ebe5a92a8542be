# First use: the "Prima configurazione" walk and what the home screen says is
# still missing.
include_directories(${CMAKE_CURRENT_LIST_DIR})
list(APPEND LIRENZA_APP_SOURCES
  setup/setup_checklist.h setup/setup_checklist.cpp
)
list(APPEND LIRENZA_APP_QML
  qml/setup/PrimaConfigurazionePage.qml
  qml/setup/SetupStep.qml
  qml/setup/SetupReminderBar.qml
)
