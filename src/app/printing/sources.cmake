# Printer settings and RT settings screens.
# Headers are included by bare name in the generated type registrations.
include_directories(${CMAKE_CURRENT_LIST_DIR})
list(APPEND LIRENZA_APP_SOURCES
  printing/printer_configuration_view_model.h printing/printer_configuration_view_model.cpp
  printing/rt_configuration_view_model.h printing/rt_configuration_view_model.cpp
  printing/receipt_painter.h printing/receipt_painter.cpp
  printing/receipt_paper.h printing/receipt_paper.cpp
  printing/receipt_preview_model.h printing/receipt_preview_model.cpp
)
list(APPEND LIRENZA_APP_QML
  qml/printing/PrinterConfigurationPage.qml
  qml/printing/RTPage.qml
  qml/printing/ReceiptPanel.qml
  qml/printing/ReceiptStrip.qml
)
