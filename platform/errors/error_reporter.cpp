/*
 * Runs the numbered-message service. setUp loads the message table once and hooks reportUnexpected
 * into the logical threads. raise, raiseAsStop and the private show look up a number, fill its
 * text from the calling thread's error status and procedure stack, and hand a MessageBox to the
 * presenter or to stderr. The substitution values and the procedure stack both live per thread, so
 * callers set them on the same logical thread before raising. One recursive mutex guards the table
 * and settings, so show can call setUp, find and formatText while holding it; it is released
 * before the box is shown.
 */
#include "platform/errors/error_reporter.h"

#include <cstdio>
#include <cstdlib>

#include "platform/threads/logical_thread.h"
#include "platform/threads/thread_state.h"

namespace tv {
namespace {

// The names of the procedures open on one logical thread, innermost last.
struct ProcedureStack {
    std::vector<std::string> names;
};

// Appended only to fatal messages, with two spaces separating it from the message's own text.
constexpr std::string_view kFatalSuffix = "  Press OK to end this application";

// The last fallback, used when neither setFatalHandler nor setDefaultFatalHandler has given a
// handler.
void defaultFatal(int) { std::exit(1); }

// Replaces the placeholders in one left-to-right pass, so a value that itself
// contains "%File" (a file name, a user's text) is not expanded again.
std::string substituteWith(std::string_view text, const ThreadErrorStatus& st, const std::string& procedure) {
    struct Placeholder {
        std::string_view name;
        const std::string* value;
    };
    const Placeholder names[] = {
        {"%File", &st.file},           {"%Field", &st.field},      {"%Message", &st.message},
        {"%ErrorText", &st.errorText}, {"%Procedure", &procedure},
    };
    std::string out;
    out.reserve(text.size() + 32);
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '%') {
            // At each '%' the longest name starting there wins; none of the five names is a prefix
            // of another, so at most one can match.
            const Placeholder* best = nullptr;
            for (const Placeholder& p : names)
                if (text.substr(i, p.name.size()) == p.name && (best == nullptr || p.name.size() > best->name.size()))
                    best = &p;
            if (best != nullptr) {
                // Scanning resumes after the placeholder in the input, so a file value of
                // "A%Field.dat" is copied out unchanged.
                out += *best->value;
                i += best->name.size();
                continue;
            }
        }
        // A '%' with no known name after it, as in "50%", is copied as is.
        out += text[i++];
    }
    return out;
}

}  // namespace

ErrorReporter& ErrorReporter::instance() {
    // Never destroyed: logical threads may still report while the process ends.
    static ErrorReporter* r = new ErrorReporter();
    return *r;
}

void ErrorReporter::setUp() {
    std::lock_guard g(lock_);
    // Repeated calls return here, so the table is loaded and the thread handler installed only
    // once.
    if (setUp_) return;
    messages_ = standardMessageTable();
    setUp_ = true;
    threads::setUnexpectedErrorHandler(
        [](threads::ThreadNo t, const std::string& what) { ErrorReporter::instance().reportUnexpected(t, what); });
}

bool ErrorReporter::isSetUp() const {
    std::lock_guard g(lock_);
    return setUp_;
}

void ErrorReporter::setPresenter(MessagePresenter* p) {
    std::lock_guard g(lock_);
    presenter_ = p;
}

MessagePresenter* ErrorReporter::presenter() const {
    std::lock_guard g(lock_);
    return presenter_;
}

void ErrorReporter::setFatalHandler(std::function<void(int number)> h) {
    std::lock_guard g(lock_);
    fatal_ = std::move(h);
}

void ErrorReporter::setDefaultFatalHandler(std::function<void(int number)> h) {
    std::lock_guard g(lock_);
    defaultFatal_ = std::move(h);
}

// Returns a pointer into messages_, or null for a number with no entry, such as 3.
const MessageDef* ErrorReporter::find(int number) const {
    std::lock_guard g(lock_);
    for (const MessageDef& m : messages_)
        if (m.number == number) return &m;
    return nullptr;
}

const std::vector<MessageDef>& ErrorReporter::messages() const {
    std::lock_guard g(lock_);
    return messages_;
}

void ErrorReporter::setFile(std::string_view file) {
    std::lock_guard g(lock_);
    // The value goes into the calling thread's own error status, so only messages raised on that
    // thread see it.
    threadState().errorStatus.file = std::string(file);
}

void ErrorReporter::setField(std::string_view field) {
    std::lock_guard g(lock_);
    threadState().errorStatus.field = std::string(field);
}

void ErrorReporter::setMessage(std::string_view message) {
    std::lock_guard g(lock_);
    threadState().errorStatus.message = std::string(message);
}

void ErrorReporter::setErrorText(int code, std::string_view text) {
    std::lock_guard g(lock_);
    ThreadErrorStatus& st = threadState().errorStatus;
    st.code = code;
    st.errorText = std::string(text);
}

std::string ErrorReporter::formatText(int number) const {
    std::lock_guard g(lock_);
    const MessageDef* m = find(number);
    // A number with no entry gets a plain text such as "Error número 3", with no substitution.
    if (m == nullptr) return "Error número " + std::to_string(number);
    return substitute(m->text);
}

std::string ErrorReporter::substitute(std::string_view text) const {
    std::lock_guard g(lock_);
    return substituteWith(text, threadState().errorStatus, currentProcedure());
}

Answer ErrorReporter::raise(int number) { return show(number, false); }

Answer ErrorReporter::raiseAsStop(int number) { return show(number, true); }

Answer ErrorReporter::show(int number, bool neverFatal) {
    MessageBox box;
    MessagePresenter* presenter = nullptr;
    std::function<void(int)> fatal;
    bool isFatal = false;
    {
        // The lock guards the table and the settings only: showing the box
        // suspends this logical thread, and the others (on the same OS
        // thread) must still be able to report meanwhile.
        std::lock_guard g(lock_);
        // Loads the table on first use, so raise works even if setUp was never called.
        if (!setUp_) setUp();
        const MessageDef* m = find(number);
        // formatText and find lock the same recursive mutex again, which it allows on this thread.
        box.text = formatText(number);
        if (m == nullptr) {
            box.caption = "Error";
            box.buttons = MessageBox::Buttons::Ok;
            box.preset = Answer::Ok;
            box.icon = MessageBox::Icon::Warning;
        } else {
            box.caption = m->title;
            switch (m->level) {
            case 1:
                // A question whose entry keeps the Ok defaults becomes Yes/No with Yes preset;
                // message 5 already sets both.
                box.buttons = m->buttons == MessageBox::Buttons::Ok ? MessageBox::Buttons::YesNo : m->buttons;
                box.preset = m->preset == Answer::Ok ? Answer::Yes : m->preset;
                box.icon = MessageBox::Icon::Question;
                break;
            case 2:
            case 3:
                // raiseAsStop passes neverFatal, so message 12 (level 3) shows the error icon and
                // OK, but no suffix and no handler call.
                isFatal = !neverFatal;
                if (isFatal) box.text += kFatalSuffix;
                box.buttons = MessageBox::Buttons::Ok;
                box.preset = Answer::Ok;
                box.icon = MessageBox::Icon::Error;
                break;
            default:
                box.buttons = MessageBox::Buttons::Ok;
                box.preset = Answer::Ok;
                box.icon = MessageBox::Icon::Information;
                break;
            }
        }
        presenter = presenter_;
        // Handler choice: the one from setFatalHandler, else the one from setDefaultFatalHandler,
        // else std::exit(1).
        fatal = fatal_ ? fatal_ : defaultFatal_ ? defaultFatal_ : std::function<void(int)>(defaultFatal);
    }

    // Without a presenter the preset becomes the answer, e.g. Cancel for message 37.
    Answer answer = box.preset;
    if (presenter != nullptr) {
        answer = presenter->show(box);
    } else {
        std::fprintf(stderr, "%s: %s\n", box.caption.c_str(), box.text.c_str());
    }
    if (isFatal) {
        fatal(number);
        // Reached only if the fatal handler returns.
        return Answer::Ok;
    }
    // A box can only answer with its own buttons.
    switch (box.buttons) {
    case MessageBox::Buttons::Ok: return Answer::Ok;
    // Any answer other than Yes or No, such as Cancel, becomes No.
    case MessageBox::Buttons::YesNo: return answer == Answer::Yes || answer == Answer::No ? answer : Answer::No;
    // A three-button box cannot answer Ok, so Ok is read as the preset; for message 37 that is
    // Cancel.
    case MessageBox::Buttons::YesNoCancel: return answer == Answer::Ok ? box.preset : answer;
    }
    return answer;
}

// Sets %Message first, so message 15, for example, names the key passed here.
Answer ErrorReporter::raise(int number, std::string_view message) {
    setMessage(message);
    return raise(number);
}

// Always writes to stderr; a box follows only when a presenter is set, and the message table is
// not consulted.
void ErrorReporter::reportUnexpected(int thread, std::string_view what) {
    std::fprintf(stderr, "talvor: unexpected error on logical thread %d: %.*s\n", thread, static_cast<int>(what.size()),
                 what.data());
    MessagePresenter* presenter = this->presenter();
    if (presenter == nullptr) return;
    MessageBox box;
    box.caption = "Error inesperado";
    box.text = "Error inesperado en el hilo " + std::to_string(thread) + ": " + std::string(what);
    box.buttons = MessageBox::Buttons::Ok;
    box.preset = Answer::Ok;
    box.icon = MessageBox::Icon::Error;
    presenter->show(box);
}

void ErrorReporter::enterProcedure(std::string_view name) {
    std::lock_guard g(lock_);
    threads::perThread<ProcedureStack>().names.emplace_back(name);
}

void ErrorReporter::leaveProcedure() {
    std::lock_guard g(lock_);
    auto& names = threads::perThread<ProcedureStack>().names;
    // A leave with an empty stack is ignored; %Procedure then becomes empty.
    if (!names.empty()) names.pop_back();
}

std::string ErrorReporter::currentProcedure() const {
    std::lock_guard g(lock_);
    const auto& names = threads::perThread<ProcedureStack>().names;
    // Returns the innermost open procedure, or an empty string when none is open; substitute uses
    // it for %Procedure.
    return names.empty() ? std::string() : names.back();
}

}  // namespace tv
