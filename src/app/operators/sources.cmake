# Operators: the PIN pad, the titolare's PIN asked on the spot, the
# operators' page and the operations log.
include_directories(${CMAKE_CURRENT_LIST_DIR})
list(APPEND LIRENZA_APP_SOURCES
  operators/operator_gate.h operators/operator_gate.cpp
  operators/operatori_view_model.h operators/operatori_view_model.cpp
  operators/operation_log_view_model.h operators/operation_log_view_model.cpp
)
list(APPEND LIRENZA_APP_QML
  qml/operators/OperatorBadge.qml
  qml/operators/OperatorLock.qml
  qml/operators/PinPad.qml
  qml/operators/TitolarePinDialog.qml
  qml/operators/OperatoriPage.qml
  qml/operators/OperationLogPage.qml
)
