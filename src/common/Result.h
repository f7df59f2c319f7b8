#pragma once
// How the program's own operations report failure. An object that lives on answers success
// as a bool and keeps the reason as LastError(); an operation that callers branch on answers
// a TResult: success, or failure with its message. Event messages, where the program's rules
// name them, are added on top.

#include <QString>
#include <QStringList>
#include <utility>

class [[nodiscard]] TResult {
public:
    static TResult Success() { return {}; }
    static TResult Failure(QString message) {
        TResult r;
        r.FOk = false;
        r.FMessage = std::move(message);
        return r;
    }
    // Several failures as one, one message a line; success when there were none.
    static TResult Join(const QStringList& failures) {
        return failures.isEmpty() ? Success() : Failure(failures.join(QLatin1Char('\n')));
    }

    bool Ok() const { return FOk; }
    explicit operator bool() const { return FOk; }
    // Why it failed; empty on success, and may be empty when an event message already says.
    const QString& Message() const { return FMessage; }

private:
    bool FOk = true;
    QString FMessage;
};
