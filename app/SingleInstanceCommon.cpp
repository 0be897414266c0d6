// What the guard does alike on every platform: the instance name and the process's one guard.
#include "app/SingleInstance.h"

#include <memory>

namespace {

// detect() and instance() share the one guard through this function-local static, which starts out
// empty and is constructed on first use, so it is ready however early the first call comes.
std::unique_ptr<SingleInstance>& processGuard() {
    static std::unique_ptr<SingleInstance> guard;
    return guard;
}

} // namespace

SingleInstance& SingleInstance::detect(const QString& executablePath) {
    auto& guard = processGuard();
    if (!guard)
        guard = std::make_unique<SingleInstance>(executablePath);
    return *guard;
}

SingleInstance* SingleInstance::instance() {
    return processGuard().get();
}

QString SingleInstance::instanceName(const QString& executablePath) {
    qsizetype slash = executablePath.lastIndexOf(u'/');
#ifdef Q_OS_WIN
    slash = qMax(slash, executablePath.lastIndexOf(u'\\'));
#endif
    // Without a separator lastIndexOf() gives -1, so mid(0) keeps the whole text; "/opt/fcp" has
    // its last slash at 4, and mid(5) leaves "fcp", which becomes "FCP".
    QString name = executablePath.mid(slash + 1);
    for (QChar& c : name) {
        if (c >= u'a' && c <= u'z')
            c = QChar(char16_t(c.unicode() - u'a' + u'A'));
    }
    return name;
}
