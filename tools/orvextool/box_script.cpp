// The message-box script and the reachability scope of the commands that run
// the program's own dialogs-free flows (downloads, jogs, job compilation).
#include "tools/orvextool/arm_tool.h"
#include "tools/orvextool/tool_args.h"

#include <cstdio>

namespace orvextool {

namespace {

const char* answerName(int answer)
{
    switch (answer) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDYES: return "Yes";
    case IDNO: return "No";
    case IDABORT: return "Abort";
    case IDRETRY: return "Retry";
    case IDIGNORE: return "Ignore";
    default: return "?";
    }
}

} // namespace

// Installs a handler for the life of the object and keeps the one it replaced. The lambda holds
// its own copy of decide, but whatever decide refers to must outlive the script.
BoxScript::BoxScript(std::function<int(const CString&)> decide)
{
    m_previous = platform::setMessageBoxHandler([decide](const CString& text, UINT type) {
        // A plain OK box leaves nothing to choose, so decide is not called for it.
        const bool question = (type & MB_TYPEMASK) != MB_OK;
        int answer = question ? decide(text) : IDOK;
        // Lets decide return 0 for "no choice" or an answer the box has no button for, such as
        // IDOK on a Yes/No box; both become the default answer.
        if (answer == 0 || !platform::isMessageBoxButton(type, answer))
            answer = platform::defaultMessageBoxAnswer(type);
        std::string line = "box: " + utf8(text.GetString());
        if (question)
            line += std::string(" [") + answerName(answer) + "]";
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
        return answer;
    });
}

BoxScript::~BoxScript() { platform::setMessageBoxHandler(std::move(m_previous)); }

ReachabilityScope::ReachabilityScope(bool always)
{
    if (always)
        CKSocketIOJobExporter::setDefaultReachability(&m_always);
}

// Needed because m_always dies with the scope. It clears the pointer and restores no earlier one,
// so scopes must not be nested.
ReachabilityScope::~ReachabilityScope() { CKSocketIOJobExporter::setDefaultReachability(nullptr); }

} // namespace orvextool
