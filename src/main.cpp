#include "common/app_error.h"
#include "common/detach.h"
#include "shell/app_bootstrap.h"
#include "shell/start_sequence.h"
#include "storage/preference_store.h"

#include <QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(LirenzaPlugin)

int main(int argc, char** argv)
{
    LirenzaApplication app(argc, argv);
    installErrorHooks();
    int code = 0;
    {
        StartSequence start;
        code = start.run(app);
    }
    // Close the shared preference store while Qt SQL is still there: left to
    // static destruction it outlives the SQL driver and crashes on exit.
    PreferenceStore::resetInstance();
    return code;
}
