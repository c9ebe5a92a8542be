list(APPEND LIRENZA_APP_SOURCES
  shell/app_bootstrap.h shell/app_bootstrap.cpp
  shell/first_frame.h shell/first_frame.cpp
  shell/start_sequence.h shell/start_sequence.cpp
  shell/damaged_store_notice.h shell/damaged_store_notice.cpp
)
list(APPEND LIRENZA_APP_QML
  qml/shell/AlreadyRunningDialog.qml
  qml/shell/DamagedStoreDialog.qml
  qml/shell/Main.qml
)
list(APPEND LIRENZA_APP_SOURCES
  shell/test_control.h shell/test_control.cpp
)
