// Saving the set, and the ways out: F9 (asking first when there is unsaved work) and F5, which saves
// and hands over to Flipreel on the set's help page.

#include "editor/editor.hpp"

namespace flipreel::editor {

SaveReport Editor::trapping_errors(const std::function<SaveReport()>& write) {
    console_.set_error_handler();
    SaveReport report;
    try {
        report = write();
    } catch (const TrappedError& e) {
        console_.resume_at();
        report.result = SaveReport::Result::failed;
        report.message = std::string(error_message(e.code));
    }
    console_.clear_error_handler();
    return report;
}

bool Editor::save_to_drive() {
    const SaveReport report = trapping_errors([this] {
        SaveReport asked = save_set(console_.drives(), editing().set(), files_, Overwrite::ask);
        if (asked.result != SaveReport::Result::needs_answer) return asked;
        std::string files;
        for (const SaveQuestion& q : asked.questions) files += q.file_name + ": " + q.reason + ". ";
        if (ask(files + "Write over it?", "YN") != 'Y') return asked;
        return save_set(console_.drives(), editing().set(), files_, Overwrite::agreed);
    });
    if (report.result == SaveReport::Result::needs_answer) return false;  // the answer was no
    if (report.result == SaveReport::Result::saved) {
        editing().mark_saved();
        if (recovery_) recovery_->remove();
        pacer_ = RecoveryPacer{};
        return true;
    }
    if (report.result == SaveReport::Result::refused && start_.media != nullptr) {
        if (ask(report.message + ". The work stays here. Save a copy in a folder?", "YN") == 'Y') save_to_folder();
        return false;
    }
    tell(report.message + (report.result == SaveReport::Result::refused ? ". The work stays here" : ""));
    return false;
}

void Editor::save_to_folder() {
    const auto typed = ask_line("The folder to save the set in", static_cast<std::size_t>(width_ - 8), Field::text);
    if (!typed || typed->empty()) return;
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(*typed, ec);
    if (ec || !std::filesystem::is_directory(folder, ec)) {
        tell(*typed + " is not a folder");
        return;
    }
    // The folder as drive A: of a drive set of its own: the same files, the same rules for them.
    Drives copy_drives(console_, *start_.media);
    copy_drives.set_drive('A', folder);
    ScreenSet copy = editing().set();
    copy.identity.drive = 'A';
    SetFiles none;
    const SaveReport report = trapping_errors([&] {
        SaveReport asked = save_set(copy_drives, copy, none, Overwrite::ask);
        if (asked.result == SaveReport::Result::needs_answer &&
            ask("The folder holds files of that set. Write over them?", "YN") == 'Y') {
            return save_set(copy_drives, copy, none, Overwrite::agreed);
        }
        return asked;
    });
    if (report.result == SaveReport::Result::saved) {
        message_ = "A copy is in " + folder.string();
    } else if (report.result != SaveReport::Result::needs_answer) {
        tell(report.message);
    }
}

// Asks the name (the first save of a new set, or after a refused save) and saves under it.
bool Editor::save_as_asked() {
    for (;;) {
        const auto typed =
            ask_line("Save the set as (up to 8 letters and digits, B: for drive B)", 10, Field::set_name);
        if (!typed) return false;
        const SetNameCheck named = check_set_name(*typed);
        if (!named.problem.empty()) {
            tell(named.problem);
            continue;
        }
        if (drives_allowed().find(named.drive) == std::string::npos) {
            tell("No drive " + std::string(1, named.drive) + ":");
            continue;
        }
        editing().rename(named.drive, named.name);
        const std::optional<std::filesystem::path> drive = console_.drives().drive_path(named.drive);
        if (drive && !start_.recovery_folder.empty())
            recovery_.emplace(start_.recovery_folder, *drive, editing().identity());
        // Files of the set that this editor never read are asked about before they are written over.
        if (save_to_drive()) return true;
    }
}

bool Editor::save() {
    if (editing().identity().name.empty()) return save_as_asked();
    return save_to_drive();
}

void Editor::leave() {
    if (editing().dirty()) {
        const char answer = ask("Save the changes before leaving?", "YN");
        if (answer == 27) return;
        if (answer == 'Y' && !save()) return;
    }
    end(start_.from_player ? Handover::To::menu : Handover::To::nothing);
}

void Editor::play_in_player() {
    if ((editing().dirty() || editing().identity().name.empty()) && !save()) return;
    const SetIdentity& identity = editing().identity();
    handover_.set_name = identity.drive == 'A' ? identity.name : std::string{identity.drive, ':'} + identity.name;
    end(Handover::To::play);
}

void Editor::end(Handover::To to) {
    handover_.to = to;
    // Leaving on purpose, saved or not, keeps nothing for recovery.
    if (recovery_) recovery_->remove();
    if (!start_.favourites_file.empty()) (void)favourites_.save(start_.favourites_file);
    if (to != Handover::To::nothing && handover_hook_) handover_hook_(handover_);
    console_.end_program();
}

}  // namespace flipreel::editor
