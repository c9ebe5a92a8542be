# The sale counter: cart, calculator and the wide and narrow sale screens.
# Headers are included by bare name in the generated type registrations.
include_directories(${CMAKE_CURRENT_LIST_DIR})
list(APPEND LIRENZA_APP_SOURCES
  sale/cart_model.h sale/cart_model.cpp
  sale/mobile_pos_view_model.h sale/mobile_pos_view_model.cpp
  sale/pos_menu_view_model.h sale/pos_menu_view_model.cpp
  sale/product_list_model.h sale/product_list_model.cpp
  sale/sale_counter.h sale/sale_counter.cpp
  sale/sale_types.h
  sale/customer_display_model.h sale/customer_display_model.cpp
  sale/customer_display_settings.h sale/customer_display_settings.cpp
  sale/key_burst_guard.h sale/key_burst_guard.cpp
  sale/scan_burst.h sale/scan_burst.cpp
  sale/system_sound.h sale/system_sound.cpp
  sale/unsent_receipt_model.h sale/unsent_receipt_model.cpp
  sale/windows_pos_view_model.h sale/windows_pos_view_model.cpp
)
list(APPEND LIRENZA_APP_QML
  qml/sale/CalculatorWidget.qml
  qml/sale/CartColumn.qml
  qml/sale/CartItem.qml
  qml/sale/CartSummary.qml
  qml/sale/CategorySelection.qml
  qml/sale/ChangeDialog.qml
  qml/sale/ClientConfirmDialog.qml
  qml/sale/ClientPickerDialog.qml
  qml/sale/CheckoutHost.qml
  qml/sale/CustomSearchBar.qml
  qml/sale/CustomerDisplay.qml
  qml/sale/CustomerDisplayPage.qml
  qml/sale/CustomerDisplayWindow.qml
  qml/sale/InvoiceSentDialog.qml
  qml/sale/MobilePOSView.qml
  qml/sale/PaymentDialog.qml
  qml/sale/PaymentTile.qml
  qml/sale/POSMenu.qml
  qml/sale/PriceDialog.qml
  qml/sale/ProductGrid.qml
  qml/sale/ProductsColumn.qml
  qml/sale/ReceivedAmountDialog.qml
  qml/sale/ScanChoiceDialog.qml
  qml/sale/ShortcutsHelp.qml
  qml/sale/RtPaymentDialog.qml
  qml/sale/UnsentReceiptsDialog.qml
  qml/sale/WindowsPOSView.qml
)
