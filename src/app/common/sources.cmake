# What several areas share: the row-diff base of list models, the owner of
# what controls make for QML (Lifetime), and the controls and colours
# (Theme) of every screen.
# Headers are included by bare name in the generated type registrations.
include_directories(${CMAKE_CURRENT_LIST_DIR})
list(APPEND LIRENZA_APP_SOURCES
  common/app_context_of.h
  common/lifetime.h common/lifetime.cpp
  common/row_diff_list_model.h
)
set_source_files_properties(qml/controls/Theme.qml PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
list(APPEND LIRENZA_APP_QML
  qml/controls/AppIcon.qml
  qml/controls/ChoiceBox.qml
  qml/controls/DatePickerDialog.qml
  qml/controls/RedToolBar.qml
  qml/controls/Snackbar.qml
  qml/controls/Theme.qml
)
