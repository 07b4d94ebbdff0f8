"""What the attack benchmarks share: a program under attack, its memory, and raw sends."""

import subprocess


class AttackedProcess:
    """A started program (`self.proc`) with its temporary folder (`self.dir`)."""

    def memory(self):
        fields = {}
        with open(f"/proc/{self.proc.pid}/status") as status:
            for line in status:
                name, _, value = line.partition(":")
                fields[name] = value.strip()
        pss = "?"
        try:
            with open(f"/proc/{self.proc.pid}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith("Pss:"):
                        pss = line.split(":")[1].strip()
        except OSError:
            pass
        return f"peak RSS {fields['VmHWM']}, RSS now {fields['VmRSS']}, PSS now {pss}"

    def reset_peak(self):
        with open(f"/proc/{self.proc.pid}/clear_refs", "w") as refs:
            refs.write("5")

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        self.dir.cleanup()


def send_all(sock, data):
    try:
        sock.sendall(data)
        return True
    except OSError:
        return False
