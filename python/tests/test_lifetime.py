"""A batch view outlives nothing it points into.

Arrays from batches() view the library's memory; the batch is freed when
the last array (or view of one) goes, never before, whatever happens to the
capture it came from.
"""

from __future__ import annotations

import gc
import weakref

import numpy as np
import pytest

import wlandec
from conftest import CLEAN, needs_capture
from wlandec._capture import batch_owner

pytestmark = needs_capture


def _first_batch(**options):
    capture = wlandec.open(CLEAN, **options)
    rows = capture.read_batch()
    return capture, rows


def test_a_view_keeps_its_batch_after_the_capture_is_gone():
    capture, rows = _first_batch()
    owner = weakref.ref(batch_owner(rows))
    freed = batch_owner(rows)._finalizer
    view = rows[3:9]["info"]["Bssid"]
    expected = view.copy()
    del rows
    capture.close()
    del capture
    # Churn the allocator: other captures' batches come and go.
    for _ in range(3):
        with wlandec.open(CLEAN) as other:
            for b in other.batches():
                b["info"]["SignalDbm"].sum()
    gc.collect()
    assert owner() is not None and freed.alive
    assert np.array_equal(view, expected)
    del view
    gc.collect()
    assert owner() is None and not freed.alive


def test_each_batch_is_freed_when_its_last_view_goes():
    with wlandec.open(CLEAN) as capture:
        finalizers = []
        kept = None
        # Not enumerate: it keeps its last (index, item) tuple for reuse.
        for rows in capture.batches():
            i = len(finalizers)
            finalizers.append(batch_owner(rows)._finalizer)
            if i == 1:
                kept = rows["number"][::7]
            del rows
            gc.collect()
            # Only the batch a view holds stays; every other one is freed at once.
            assert [f.alive for f in finalizers] == [j == 1 for j in range(len(finalizers))]
    assert len(finalizers) > 2
    first = kept[0]
    del kept
    gc.collect()
    assert not any(f.alive for f in finalizers) and first > 0


def test_views_are_read_only():
    capture, rows = _first_batch()
    with pytest.raises(ValueError):
        rows["number"][0] = 0
    capture.close()


def test_frames_and_xml_are_copies():
    capture, rows = _first_batch(xml=True)
    owner = weakref.ref(batch_owner(rows))
    texts = wlandec.batch_xml(rows)
    del rows
    frames = []
    for f in capture:
        frames.append(f)
    capture.close()
    gc.collect()
    assert owner() is None
    assert texts[0].startswith("<Message>") and frames[0].xml.startswith("<Message>")
    assert frames[0].info.raw == frames[0].raw[136:425]


def test_an_abandoned_capture_is_closed():
    capture, rows = _first_batch()
    handle = capture._handle._finalizer
    del capture
    gc.collect()
    assert not handle.alive
    assert rows["number"][0] == 1  # its batch still there
