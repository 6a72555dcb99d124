/*
 * Shared machinery for writers that turn pages into files. ReportOutputWriter::write opens a
 * PageOutput through the concrete writer's open, passes it every page read one at a time from a
 * PageList, finishes it, and reports a message on failure. OutputFile writes to a ".part" file
 * beside the target and renames it over the target only on commit, deleting it otherwise.
 * FileBacked wraps a format's PageOutput around such a file, so finishing the format also commits
 * the file. renderPages runs the same kind of output into memory.
 */
#include "platform/report/page_writer.h"

#include <sstream>

namespace tv::report {

// A name with a dot anywhere, or an empty name, is kept as chosen. Otherwise extension() is
// appended. Example: "report" becomes "report.pdf" when extension() gives ".pdf", while
// "report.txt" stays as is.
std::filesystem::path ReportOutputWriter::withExtension(const std::filesystem::path& chosen) const {
    std::string leaf = chosen.filename().string();
    if (leaf.empty() || leaf.find('.') != std::string::npos) return chosen;
    std::filesystem::path out = chosen;
    out.replace_filename(leaf + extension());
    return out;
}

// Turns saveFilter's alternating "label|pattern|label|pattern" into Qt's "label (pattern);;label
// (pattern)". Example: "PDF|*.pdf" becomes "PDF (*.pdf)". A trailing label with no pattern is
// dropped.
std::string ReportOutputWriter::qtFilter() const {
    std::string f = saveFilter(), out;
    std::size_t pos = 0;
    while (pos < f.size()) {
        std::size_t bar = f.find('|', pos);
        std::string label = f.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos);
        if (bar == std::string::npos) break;
        std::size_t bar2 = f.find('|', bar + 1);
        std::string pattern = f.substr(bar + 1, bar2 == std::string::npos ? std::string::npos : bar2 - bar - 1);
        if (!out.empty()) out += ";;";
        out += label + " (" + pattern + ")";
        if (bar2 == std::string::npos) break;
        pos = bar2 + 1;
    }
    return out;
}

bool ReportOutputWriter::write(const std::filesystem::path& file, const PageList& pages, std::string* error) {
    // onOptions runs before the output is opened.
    onOptions();
    std::unique_ptr<PageOutput> out = open(file, error);
    if (!out) return false;
    // One Page is reused, with read overwriting it each time. Adding stops at the first failure,
    // but finish still runs so the output can report its error.
    Page page;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        pages.read(i, page);
        if (!out->add(page)) break;
    }
    if (out->finish()) return true;
    // Uses the output's own message when there is one, and the generic cannot-write text
    // otherwise.
    if (error) *error = out->error().empty() ? OutputFile::cannotWrite(file) : out->error();
    return false;
}

bool ReportOutputWriter::write(const std::filesystem::path& file, const std::vector<Page>& pages, std::string* error) {
    // Wraps the vector so that both overloads share one loop.
    return write(file, VectorPageList(pages), error);
}

// Every write goes to the ".part" file and the target stays untouched until commit. trunc discards
// any leftover from an earlier attempt.
OutputFile::OutputFile(std::filesystem::path file) : file_(std::move(file)) {
    temporary_ = file_;
    temporary_ += ".part";
    out_.open(temporary_, std::ios::binary | std::ios::trunc);
}

// Without a commit, the partial file is closed and removed. The error_code form keeps the
// destructor from throwing.
OutputFile::~OutputFile() {
    if (committed_) return;
    if (out_.is_open()) out_.close();
    std::error_code ec;
    std::filesystem::remove(temporary_, ec);
}

bool OutputFile::commit(std::string* error) {
    if (out_.is_open()) out_.close();
    std::error_code ec;
    // Renames only if the stream is still good after close. A failed write, close or rename gives
    // the cannot-write message and leaves committed_ false, so the destructor removes the ".part"
    // file.
    if (out_) std::filesystem::rename(temporary_, file_, ec);
    if (!out_ || ec) {
        if (error) *error = cannotWrite(file_);
        return false;
    }
    committed_ = true;
    return true;
}

namespace {

class FileBacked : public PageOutput {
public:
    explicit FileBacked(const std::filesystem::path& file) : file_(file) {}
    // Fails when the ".part" file could not be opened or make gives null. Otherwise the inner
    // format writes into the file's stream.
    bool open(const std::function<std::unique_ptr<PageOutput>(std::ostream&)>& make) {
        if (!file_.ok()) return false;
        inner_ = make(file_.stream());
        return inner_ != nullptr;
    }
    bool add(const Page& page) override {
        // Once error_ is set, every later add and finish returns false at once.
        if (!error_.empty()) return false;
        if (!inner_->add(page)) return fail(inner_->error());
        // The stream is checked after each page, so a write failure shows up at the page that
        // caused it.
        if (!file_.ok()) return fail(OutputFile::cannotWrite(file_.path()));
        return true;
    }
    bool finish() override {
        if (!error_.empty()) return false;
        if (!inner_->finish()) return fail(inner_->error());
        std::string why;
        // The file is committed only after the inner format has written its tail.
        if (!file_.commit(&why)) return fail(why);
        return true;
    }

private:
    OutputFile file_;
    std::unique_ptr<PageOutput> inner_;
};

}  // namespace

std::unique_ptr<PageOutput> fileOutput(const std::filesystem::path& file, std::string* error,
                                       const std::function<std::unique_ptr<PageOutput>(std::ostream&)>& make) {
    auto out = std::make_unique<FileBacked>(file);
    if (!out->open(make)) {
        // On failure only the cannot-write message for the path is given, whatever stopped the
        // open.
        if (error) *error = OutputFile::cannotWrite(file);
        return nullptr;
    }
    return out;
}

std::string renderPages(const std::vector<Page>& pages,
                        const std::function<std::unique_ptr<PageOutput>(std::ostream&)>& make) {
    // Writes into a memory stream instead of a file, and the returned string is the whole output.
    std::ostringstream out;
    std::unique_ptr<PageOutput> o = make(out);
    for (const Page& p : pages) o->add(p);
    o->finish();
    return out.str();
}

// The message includes the file's path.
std::string OutputFile::cannotWrite(const std::filesystem::path& file) {
    return "No se pudo escribir el archivo " + file.string() + ".";
}

}  // namespace tv::report
