import { describe, expect, it } from 'vitest';
import { renderInlineMarkup } from './inline';
import { parseLineBlocks } from './lines';

describe('renderInlineMarkup', () => {
  it.each([
    ['plain', [['plain', 'plain']]],
    ['', [['plain', '']]],
    ['a `x*y*` b', [['plain', 'a '], ['code', 'x*y*'], ['plain', ' b']]],
    ['**a *b* c**', [['bold', 'a *b* c']]],
    ['__bold__ and _it_', [['bold', 'bold'], ['plain', ' and '], ['italic', 'it']]],
    ['snake_case_name', [['plain', 'snake'], ['italic', 'case'], ['plain', 'name']]],
    ['*one* **two**', [['italic', 'one'], ['plain', ' '], ['bold', 'two']]],
    ['unmatched ** and `', [['plain', 'unmatched ** and `']]],
    ['2 * 3 * 4', [['plain', '2 '], ['italic', ' 3 '], ['plain', ' 4']]],
    ['****', [['bold', '']]],
  ])('%j', (line, spans) => {
    expect(renderInlineMarkup(line).map((s) => [s.kind, s.text])).toEqual(spans);
  });
});

describe('parseLineBlocks', () => {
  it('groups paragraphs, headings, lists and quotes', () => {
    expect(
      parseLineBlocks(
        ['# Title', 'first  line', '  second', '', '1. one', '7. two', '- three', '* four', 'after', '> quoted', '#### not', '#nope'].join('\n'),
      ),
    ).toEqual([
      { kind: 'heading', level: 1, text: 'Title' },
      { kind: 'paragraph', text: 'first  line second' },
      { kind: 'list', ordered: true, items: ['one', 'two'] },
      { kind: 'list', ordered: false, items: ['three', 'four'] },
      { kind: 'paragraph', text: 'after' },
      { kind: 'quote', text: 'quoted' },
      { kind: 'paragraph', text: '#### not #nope' },
    ]);
  });

  it.each([
    ['### three', { kind: 'heading', level: 3, text: 'three' }],
    ['>no space', { kind: 'paragraph', text: '>no space' }],
    ['-dash', { kind: 'paragraph', text: '-dash' }],
    ['1.5 apples', { kind: 'paragraph', text: '1.5 apples' }],
  ])('%j', (line, block) => {
    expect(parseLineBlocks(line)).toEqual([block]);
  });

  it('gives nothing for blank lines only', () => {
    expect(parseLineBlocks(' \n\n')).toEqual([]);
  });
});
