list(APPEND LIRENZA_APP_SOURCES
  shell/app_bootstrap.h shell/app_bootstrap.cpp
  shell/app_log.h shell/app_log.cpp
  shell/first_frame.h shell/first_frame.cpp
  shell/start_sequence.h shell/start_sequence.cpp
)
list(APPEND LIRENZA_APP_QML
  qml/shell/AlreadyRunningDialog.qml
  qml/shell/Main.qml
)
list(APPEND LIRENZA_APP_SOURCES
  shell/test_control.h shell/test_control.cpp
)
