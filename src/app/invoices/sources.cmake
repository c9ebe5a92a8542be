# The invoice page: received and issued searches, the transmitted invoices
# with their delivery state, and the invoice preview.
# Headers are included by bare name in the generated type registrations.
include_directories(${CMAKE_CURRENT_LIST_DIR})
list(APPEND LIRENZA_APP_SOURCES
  invoices/fattura_list_model.h invoices/fattura_list_model.cpp
  invoices/anteprima_fattura_model.h invoices/anteprima_fattura_model.cpp
  invoices/fatture_view_model.h invoices/fatture_view_model.cpp
  invoices/fatture_trasmesse_view_model.h invoices/fatture_trasmesse_view_model.cpp
)
list(APPEND LIRENZA_APP_QML
  qml/invoices/FatturePage.qml
  qml/invoices/FatturaSearchTab.qml
  qml/invoices/FatturaList.qml
  qml/invoices/FatturaListInviate.qml
  qml/invoices/FatturaCard.qml
  qml/invoices/AnteprimaScreenFatturaInviata.qml
  qml/invoices/FattureTrasmesseTab.qml
  qml/invoices/FatturaPreview.qml
)
