#include "main.h"

#include "tallyfox_desk_app.h"

#include <QMainWindow>

void startApp(const AppStartContext &context)
{
    Q_INIT_RESOURCE(assets);
    auto *root = new TallyfoxDeskApp(context.messenger, context.window);
    context.window->setCentralWidget(root);
}
