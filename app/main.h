#pragma once

#include <QMessageBox>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

class DatabaseHelper;
class QWidget;

// What the host program may add around the window; every hook is optional.
struct HostHooks {
    // Runs once the window exists natively, before it is first shown (the title bar theme).
    std::function<void(QWidget& window)> windowCreated;
};

// Start-up before anything is drawn: checks that SQLite works with an in-memory database,
// finds the documents directory and opens (creating or upgrading) the shop's database.
// Throws on any failure; the message names the cause.
DatabaseHelper& prepareDatabase();
// The start-up refusal's text for a failure opening the database file at path: Spanish, saying
// what to do; SQLite's own text goes to the log.
QString databaseOpenFailure(const std::exception& e, const QString& path);

// A message shown before the window exists, with its one button in Spanish ("Aceptar").
std::unique_ptr<QMessageBox> startUpMessageBox(QMessageBox::Icon icon, const QString& text);

// "tendexa --respaldar CARPETA": one backup of the shop's file into that folder, without a
// window, even while Caxora runs. Prints the file made and returns 0, or prints why not and
// returns 1 (2 for a wrong command line).
int backupCommand(int& argc, char** argv, const QStringList& arguments);

// One heap for every thread of the program, set before any thread starts: the reports' workers
// read a year at a time, and a heap of their own per thread would keep that memory afterwards.
void shareOneHeap();

// The application's entry: runs start-up and then the window until it closes. A failure before
// the first screen is shown in a message box and ends with code 1. The only argument it reads
// is "--respaldar CARPETA" (backupCommand); others are ignored.
int caxoraMain(int& argc, char** argv, const QStringList& arguments, const HostHooks& hooks = {});
