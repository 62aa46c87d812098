#pragma once

class QCoreApplication;

// Qt's own texts (a field's context menu, standard buttons) in Spanish, from the translation Qt
// ships beside its libraries. False when it is not installed: those texts then stay English.
bool installQtSpanish(QCoreApplication& app);
