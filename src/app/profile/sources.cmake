# The profile tab: settings menu, RT access lock and the help page.
# Headers are included by bare name in the generated type registrations.
include_directories(${CMAKE_CURRENT_LIST_DIR})
list(APPEND LIRENZA_APP_SOURCES
  profile/profile_view_model.h profile/profile_view_model.cpp
  profile/dati_azienda_view_model.h profile/dati_azienda_view_model.cpp
  profile/daily_summary_view_model.h profile/daily_summary_view_model.cpp
  profile/backup_view_model.h profile/backup_view_model.cpp
)
list(APPEND LIRENZA_APP_QML
  qml/profile/DatiAziendaPage.qml
  qml/profile/DailySummaryDialog.qml
  qml/profile/HelpPage.qml
  qml/profile/PasswordDialog.qml
  qml/profile/Profile.qml
  qml/profile/BackupDialog.qml
  qml/profile/BackupFailureMark.qml
  qml/profile/RipristinoPage.qml
)
