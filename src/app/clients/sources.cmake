# The client registry screen opened from the profile menu.
# Headers are included by bare name in the generated type registrations.
include_directories(${CMAKE_CURRENT_LIST_DIR})
list(APPEND LIRENZA_APP_SOURCES
  clients/clienti_view_model.h clients/clienti_view_model.cpp
)
list(APPEND LIRENZA_APP_QML
  qml/clients/ClientFormDialog.qml
  qml/clients/ClientiPage.qml
)
