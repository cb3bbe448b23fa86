#include "ui/FileDialog.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/Application.h"
#include "ui/win32/Native.h"  // windows.h before the headers that build on it

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace velmora::ui {
namespace {

// Owns one reference to a COM object.
template <typename Interface>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    if (object_ != nullptr) object_->Release();
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;

  // Where a call that hands out a reference puts it; only while this holds none.
  Interface** Out() { return &object_; }
  void** OutVoid() { return reinterpret_cast<void**>(&object_); }
  Interface* operator->() const { return object_; }
  Interface* Get() const { return object_; }

 private:
  Interface* object_ = nullptr;
};

struct CoTaskMemDeleter {
  void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};
using CoTaskText = std::unique_ptr<wchar_t, CoTaskMemDeleter>;

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::wstring KnownFolder(REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &path);
  const CoTaskText owned(path);
  return SUCCEEDED(result) && path != nullptr ? std::wstring(path) : std::wstring();
}

std::wstring ShownName(const FileFilter& filter, const std::wstring& spec) {
  return Widen(filter.name) + L" (" + spec + L")";
}

std::wstring Spec(const FileFilter& filter) {
  if (filter.patterns.empty()) return L"*.*";
  std::wstring spec;
  for (const std::string& pattern : filter.patterns) spec += (spec.empty() ? L"" : L";") + Widen(pattern);
  return spec;
}

}  // namespace

std::vector<std::string> AskOpenFiles(const OpenFileRequest& request) {
  if (Application::Terminated()) return {};
  ComRef<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                              dialog.OutVoid()))) {
    return {};
  }
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // File system paths only, of a file that exists; the chosen file is not added to the user's
  // recent documents, and the process's current folder stays.
  dialog->SetOptions(options | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR |
                     FOS_DONTADDTORECENT |
                     (request.several ? FILEOPENDIALOGOPTIONS{FOS_ALLOWMULTISELECT} : FILEOPENDIALOGOPTIONS{0}));
  dialog->SetTitle(Widen(request.title).c_str());

  // The texts live until SetFileTypes has copied them.
  std::vector<std::wstring> names;
  std::vector<std::wstring> specs;
  for (const FileFilter& filter : request.filters) {
    specs.push_back(Spec(filter));
    names.push_back(ShownName(filter, specs.back()));
  }
  std::vector<COMDLG_FILTERSPEC> types;
  for (std::size_t index = 0; index < names.size(); ++index) {
    types.push_back({names[index].c_str(), specs[index].c_str()});
  }
  if (!types.empty()) {
    dialog->SetFileTypes(static_cast<UINT>(types.size()), types.data());
    dialog->SetFileTypeIndex(1);
  }

  // SetFolder, not SetDefaultFolder: the dialog would otherwise open where the user left it the
  // last time.
  if (!request.folder.empty()) {
    ComRef<IShellItem> folder;
    if (SUCCEEDED(
            SHCreateItemFromParsingName(Widen(request.folder).c_str(), nullptr, IID_IShellItem, folder.OutVoid()))) {
      dialog->SetFolder(folder.Get());
    }
  }

  // Owned by the main window, which it disables while it is up.
  Form* mainForm = MainForm();
  HWND owner = mainForm != nullptr && mainForm->Visible() ? WindowOf(*mainForm) : nullptr;
  if (FAILED(dialog->Show(owner)) || Application::Terminated()) return {};

  ComRef<IShellItemArray> chosen;
  if (FAILED(dialog->GetResults(chosen.Out()))) return {};
  DWORD count = 0;
  if (FAILED(chosen->GetCount(&count))) return {};
  std::vector<std::string> paths;
  for (DWORD index = 0; index < count; ++index) {
    ComRef<IShellItem> item;
    if (FAILED(chosen->GetItemAt(index, item.Out()))) return {};
    wchar_t* path = nullptr;
    const HRESULT named = item->GetDisplayName(SIGDN_FILESYSPATH, &path);
    const CoTaskText owned(path);
    if (FAILED(named) || path == nullptr) return {};
    paths.push_back(Narrow(path));
  }
  return paths;
}

std::string DownloadsOrHomeFolder() {
  for (const KNOWNFOLDERID* id : {&FOLDERID_Downloads, &FOLDERID_Profile}) {
    const std::wstring folder = KnownFolder(*id);
    if (!folder.empty() && IsFolder(folder)) return Narrow(folder);
  }
  return {};
}

}  // namespace velmora::ui
