# Tax-portal credentials screen.
# Headers are included by bare name in the generated type registrations.
include_directories(${CMAKE_CURRENT_LIST_DIR})
list(APPEND LIRENZA_APP_SOURCES
  credentials/credenziali_fisco_view_model.h credentials/credenziali_fisco_view_model.cpp
)
list(APPEND LIRENZA_APP_QML
  qml/credentials/CredentialField.qml
  qml/credentials/CredenzialiFiscoPage.qml
)
