"""A long raw-REPL session in which every program interns a new name: the
interned-string pools grow by blocks of a bounded size, so the session goes
on until the heap is really full, not until the next pool would need one
block of a quarter of the heap. soak_repl_names.py is the long run."""
from conftest import TAZMEL
from soak_repl_names import soak


def test_names_of_many_programs_fill_the_heap_in_bounded_steps():
    # With 96 KB of RAM the pools of 5,100 names would next double into one
    # block of 30,744 bytes, which this heap no longer has in one piece.
    done, free, error = soak(TAZMEL, 6500, ram="96K", shape="literal", log=lambda *a: None)
    assert error is None, "program %d: %s" % (done, error)
    assert done == 6500
    # Each program keeps its name (about 16 bytes): the heap really fills.
    assert free < 96 * 1024 - 6500 * 12
