#pragma once

#include "widgets/icons.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class ProviderContainer;
class QVBoxLayout;
class QFrame;
class ScanRouter;

// One entry of the side menu: its label, icon, whether only administrators get it, and how
// to build its screen. An entry without a screen yet is not offered.
struct ShellEntry {
    QString label;
    Icon icon;
    bool adminOnly;
    std::function<QWidget*(ProviderContainer&)> make;
    // Built on the first visit and kept, hidden, while another entry is shown: a screen over a
    // list as long as the catalogue is not built again on each visit.
    bool kept = false;
};

// Every entry in menu order.
const std::vector<ShellEntry>& shellEntries();
// The digit Alt chooses the entry with: 1 to 9 for the first nine of that table, 0 for the
// tenth; -1 beyond.
int shellEntryNumber(const ShellEntry& entry);

// The window's frame after sign-in: the side menu and the selected screen. Only the selected
// screen exists; choosing an entry builds its screen anew.
class MainShell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kExpandedWidth = 210;
    static constexpr int kCollapsedWidth = 68;

    explicit MainShell(ProviderContainer& container, QWidget* parent = nullptr);

    QStringList entryLabels() const;
    int selectedIndex() const { return selected_; }
    bool isCollapsed() const { return collapsed_; }
    QWidget* currentScreen() const { return screen_; }
    ScanRouter* scanRouter() const { return scanRouter_; }

    void selectEntry(int index);
    // Selects the entry with that digit (see shellEntryNumber; what Alt+digit does); nothing
    // when the role does not have it, the entry has no screen yet, or a dialog is open.
    void selectEntryNumber(int number);
    void setCollapsed(bool collapsed);
    void _editStoreName();
    void _logout();

signals:
    // The user signed out; the owner shows a new login screen.
    void signedOut();

protected:
    bool focusNextPrevChild(bool next) override;

private:
    std::vector<const ShellEntry*> entriesForRole() const;
    void rebuild();
    void focusIntoScreen();
    void buildMenu();
    void showSelectedScreen();
    // The backup warning administrators see in the menu; empty for others and when all is well.
    QString backupWarning() const;
    QWidget* backupWarningButton();

    ProviderContainer& container_;
    int selected_ = 0;
    bool collapsed_ = false;
    QString screenLabel_;
    std::vector<const ShellEntry*> entries_;
    QFrame* menu_;
    QWidget* menuContent_ = nullptr;
    QWidget* contentArea_;
    QVBoxLayout* contentLayout_;
    QPointer<QWidget> screen_;
    // The kept screens already built, by entry label.
    QHash<QString, QPointer<QWidget>> kept_;
    QString backupWarning_;
    ScanRouter* scanRouter_;
};
