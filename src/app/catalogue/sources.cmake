# The catalogue screen ("Articoli" tab).
# Headers are included by bare name in the generated type registrations.
include_directories(${CMAKE_CURRENT_LIST_DIR})
list(APPEND LIRENZA_APP_SOURCES
  catalogue/articoli_menu_view_model.h catalogue/articoli_menu_view_model.cpp
  catalogue/catalogue_list_model.h catalogue/catalogue_list_model.cpp
)
list(APPEND LIRENZA_APP_QML
  qml/catalogue/ArticoliMenu.qml
  qml/catalogue/CatalogueItemRow.qml
)
