# The takings: app-bar actions, details, the daily close and sold items.
# Headers are included by bare name in the generated type registrations.
include_directories(${CMAKE_CURRENT_LIST_DIR})
list(APPEND LIRENZA_APP_SOURCES
  takings/takings_view_model.h takings/takings_view_model.cpp
  takings/incassi_view_model.h takings/incassi_view_model.cpp
)
list(APPEND LIRENZA_APP_QML
  qml/takings/IncassoDetailsDialog.qml
  qml/takings/IncassiPage.qml
  qml/takings/MonthlyTotalsChart.qml
  qml/takings/PaymentsPieChart.qml
)
