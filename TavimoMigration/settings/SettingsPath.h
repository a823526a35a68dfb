#pragma once

#include <filesystem>
#include <optional>

// "Tavimo.ini" in the folder of the running executable; empty when that folder cannot be found.
std::optional<std::filesystem::path> GetSettingsFilePath();
