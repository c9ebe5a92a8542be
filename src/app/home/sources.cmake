# The home screen: app state, tabs, app bar and the lottery code.
# Headers are included by bare name in the generated type registrations.
include_directories(${CMAKE_CURRENT_LIST_DIR})
list(APPEND LIRENZA_APP_SOURCES
  home/app_state.h home/app_state.cpp
  home/home_view_model.h home/home_view_model.cpp
)
list(APPEND LIRENZA_APP_QML
  qml/home/LotteryCodeDialog.qml
  qml/home/LotterySheet.qml
  qml/home/NavigationPage.qml
  qml/home/MyHomePage.qml
  qml/home/PlaceholderPage.qml
  qml/home/ResponsiveAppBarActions.qml
  qml/home/RtSaleVerificationDialog.qml
)
list(APPEND LIRENZA_APP_RESOURCES
  assets/download.jpg
)
