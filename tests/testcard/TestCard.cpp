/*
 * Points alsa-lib at the test card through environment variables and reads its controls back. The
 * constructor sets the configuration path and the state file, and both must be in place before
 * ALSA loads its configuration. MakeDefault then extends that path with a file of its own and
 * checks which card answers. Raw opens a new handle on each call, so it sees state that other
 * handles have saved.
 */
#include "TestCard.h"

#include <QFile>

#include <alsa/asoundlib.h>

#include <cstdlib>
#include <cstring>

namespace {

std::string StockConfig() {
    return std::string(snd_config_topdir()) + "/alsa.conf";
}

} // namespace

TestCard::TestCard() {
    const std::string path = StockConfig() + ":" TONVALE_TESTCARD_CONF;
    setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
    setenv("TONVALE_TESTCARD_STATE", FState.filePath("state").toLocal8Bit().constData(), 1);
}

TestCard::~TestCard() {
    // ALSA_CONFIG_PATH stays set.
    unsetenv("TONVALE_TESTCARD_STATE");
}

bool TestCard::MakeDefault(const char* device) {
    const QString conf = FState.filePath("default.conf");
    QFile file(conf);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QByteArray("ctl.!default ") + device + "\n") < 0)
        return false;
    // Closing flushes the text to disk before ALSA reads it.
    file.close();
    // A sound server reachable when the configuration loads would take "default" over.
    setenv("PULSE_SERVER", ("unix:" + FState.filePath("no-server")).toLocal8Bit().constData(), 1);
    const std::string path =
        StockConfig() + ":" TONVALE_TESTCARD_CONF ":" + conf.toLocal8Bit().constData();
    setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
    // Drops the cached configuration, so that the open below loads the new path.
    snd_config_update_free_global();

    snd_ctl_t* ctl = nullptr;
    if (snd_ctl_open(&ctl, "default", 0) < 0)
        return false;
    snd_ctl_card_info_t* info;
    snd_ctl_card_info_alloca(&info);
    // The long name is the one the plugin sets, which tells this card from a real one.
    const bool ours = snd_ctl_card_info(ctl, info) == 0 &&
                      std::strcmp(snd_ctl_card_info_get_longname(info), "Tonvale test card") == 0;
    snd_ctl_close(ctl);
    return ours;
}

std::vector<long> TestCard::Raw(const char* device, const char* control) {
    std::vector<long> values;
    snd_ctl_t* ctl = nullptr;
    if (snd_ctl_open(&ctl, device, 0) < 0)
        return values;
    snd_ctl_elem_info_t* info;
    snd_ctl_elem_info_alloca(&info);
    snd_ctl_elem_info_set_interface(info, SND_CTL_ELEM_IFACE_MIXER);
    snd_ctl_elem_info_set_name(info, control);
    snd_ctl_elem_value_t* value;
    snd_ctl_elem_value_alloca(&value);
    snd_ctl_elem_value_set_interface(value, SND_CTL_ELEM_IFACE_MIXER);
    snd_ctl_elem_value_set_name(value, control);
    // If either call fails the result stays empty, as it does when the device cannot be opened.
    if (snd_ctl_elem_info(ctl, info) == 0 && snd_ctl_elem_read(ctl, value) == 0) {
        const bool enumerated = snd_ctl_elem_info_get_type(info) == SND_CTL_ELEM_TYPE_ENUMERATED;
        for (unsigned i = 0; i < snd_ctl_elem_info_get_count(info); ++i)
            values.push_back(enumerated ? snd_ctl_elem_value_get_enumerated(value, i)
                                        : snd_ctl_elem_value_get_integer(value, i));
    }
    snd_ctl_close(ctl);
    return values;
}
