#include "common/app_error.h"
#include "common/detach.h"
#include "shell/app_bootstrap.h"
#include "shell/start_sequence.h"

#include <QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(LirenzaPlugin)

int main(int argc, char** argv)
{
    LirenzaApplication app(argc, argv);
    installErrorHooks();
    StartSequence start;
    return start.run(app);
}
