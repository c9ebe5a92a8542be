list(APPEND LIRENZA_APP_SOURCES
  shell/app_bootstrap.h shell/app_bootstrap.cpp
  shell/app_log.h shell/app_log.cpp
  shell/first_frame.h shell/first_frame.cpp
  shell/start_sequence.h shell/start_sequence.cpp
  shell/damaged_store_notice.h shell/damaged_store_notice.cpp
  shell/demo_mode.h shell/demo_mode.cpp
  shell/demo_history.h shell/demo_history.cpp
)
list(APPEND LIRENZA_APP_QML
  qml/shell/AlreadyRunningDialog.qml
  qml/shell/DamagedStoreDialog.qml
  qml/shell/Main.qml
)
# Test hooks (control socket, screenshot switch) only in development and
# test builds; a package is built with LIRENZA_TEST_HOOKS=OFF.
if(LIRENZA_TEST_HOOKS)
  list(APPEND LIRENZA_APP_SOURCES
    shell/test_hooks.h shell/test_hooks.cpp
  )
endif()
