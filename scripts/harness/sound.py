"""The private sound server that scripts/with-soundserver or scripts/with-pipewire runs: playing
signals into its null sink (the default sink, whose monitor is the capture input), the streams a
process has on it, and the server's own processes."""

import os
import subprocess

from .processes import children_named, parent_of, run, stop

# The signals the measurements play: sox synth arguments after the length, by name.
SIGNALS = {
    "silence": ["sine", "1000", "vol", "0"],
    "tone 440 Hz 0.5": ["sine", "440", "vol", "0.5"],
    "pink noise 0.5": ["pinknoise", "vol", "0.5"],
}


class Playback:
    """Plays what sox makes of its inputs and effects into the sound server's default sink, as raw
    48 kHz 16-bit stereo through pacat, until stopped. sox is told not to dither, so a synthesised
    tone reaches the capture input sample for sample."""

    RAW = ["-r", "48000", "-c", "2", "-b", "16", "-e", "signed-integer", "-t", "raw"]

    def __init__(self, inputs: list, effects: list = ()):
        self.sox = subprocess.Popen(["sox", "-D", "-q", *inputs, *self.RAW, "-", *effects],
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        self.pacat = subprocess.Popen(["pacat", "--playback", "--raw", "--format=s16le",
                                       "--rate=48000", "--channels=2"], stdin=self.sox.stdout)
        self.sox.stdout.close()

    @classmethod
    def signal(cls, name: str, seconds: float = 3600) -> "Playback":
        """Plays one of SIGNALS for seconds (an hour: until stopped)."""
        return cls(["-n"], ["synth", f"{seconds:g}", *SIGNALS[name]])

    def stop(self) -> None:
        for process in (self.pacat, self.sox):
            stop(process)

    def __enter__(self) -> "Playback":
        return self

    def __exit__(self, *_) -> None:
        self.stop()


def streams_of(pid: int, kind: str) -> int:
    """The sound server's streams of process pid of this kind ("source-outputs" records,
    "sink-inputs" plays)."""
    return run("pactl", "list", kind).count(f'application.process.id = "{pid}"')


def server_pids() -> list:
    """The sound server's processes: PulseAudio's daemon (TONVALE_SOUND_SERVER_PID), or in a
    PipeWire session PipeWire (TONVALE_PIPEWIRE_PID), its PulseAudio server and the WirePlumber
    that the session started beside them."""
    pipewire = os.environ.get("TONVALE_PIPEWIRE_PID")
    server = int(os.environ["TONVALE_SOUND_SERVER_PID"])
    if not pipewire:
        return [server]
    session = parent_of(int(pipewire))
    return [int(pipewire), server, *children_named(session, "wireplumber")]
