#pragma once

// The sections the settings page can be asked to scroll to.
enum class SettingsSection { reports };
