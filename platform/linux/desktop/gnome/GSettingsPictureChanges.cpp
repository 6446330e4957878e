/*
 * Calls back when a key of one GSettings schema changes, for as long as the returned subscription
 * lives.
 */
#include "platform/linux/desktop/gnome/GSettingsPictureChanges.h"

#include <gio/gio.h>

namespace ondrala::linux_desktop {

namespace {

class SchemaSubscription : public DesktopChangeSubscription {
  public:
    // g_settings_new ends the process when the schema is not installed, hence the need to ask
    // hasSchema first.
    SchemaSubscription(const std::string& schema, std::function<void()> changed)
        : changed_(std::move(changed)), settings_(g_settings_new(schema.c_str())) {
        // The signal is connected without a key as its detail, so a change to any key calls back.
        handler_ = g_signal_connect(settings_, "changed",
                                    G_CALLBACK(&SchemaSubscription::keyChanged), this);
        // GSettings tells of a key's change only once it has been read with a
        // handler connected.
        GSettingsSchema* schemaInfo = nullptr;
        g_object_get(settings_, "settings-schema", &schemaInfo, nullptr);
        if (schemaInfo == nullptr)
            return;
        gchar** keys = g_settings_schema_list_keys(schemaInfo);
        // The values are dropped at once; the reading itself is what counts.
        for (gchar** key = keys; key != nullptr && *key != nullptr; ++key)
            g_variant_unref(g_settings_get_value(settings_, *key));
        g_strfreev(keys);
        g_settings_schema_unref(schemaInfo);
    }
    ~SchemaSubscription() override {
        // Disconnected before the reference is dropped: were the object kept alive elsewhere, its
        // signal would reach a destroyed subscription.
        g_signal_handler_disconnect(settings_, handler_);
        g_object_unref(settings_);
    }
    // The handler holds this object's address, and a copy would release settings_ twice.
    SchemaSubscription(const SchemaSubscription&) = delete;
    SchemaSubscription& operator=(const SchemaSubscription&) = delete;

  private:
    static void keyChanged(GSettings*, gchar*, gpointer self) {
        static_cast<SchemaSubscription*>(self)->changed_();
    }

    std::function<void()> changed_;
    GSettings* settings_;
    gulong handler_ = 0;
};

} // namespace

std::unique_ptr<DesktopChangeSubscription>
GSettingsPictureChanges::subscribe(std::function<void()> changed) {
    return std::make_unique<SchemaSubscription>(schema_, std::move(changed));
}

} // namespace ondrala::linux_desktop
