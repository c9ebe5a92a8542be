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
    // The start sequence owns the stores: they close here, while Qt SQL is
    // still there.
    StartSequence start;
    return start.run(app);
}
